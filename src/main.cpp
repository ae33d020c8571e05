#include <cstdio>

#include "vellumo/identity.hpp"

int main() {
  std::printf("%s %s\n", vellumo::identity::kProductName, vellumo::identity::kVersion);
  return 0;
}
