// The system's error texts, whichever form of strerror_r the C library declares.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/system_error.hpp"

namespace vellumo::platform {
namespace {

TEST(SystemErrorText, TheLibrarysWordsAndUnknownNumbers) {
  struct Case {
    int errnum;
    const char* text;
  };
  constexpr Case kCases[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EAGAIN, "Resource temporarily unavailable"},
      {98765, "Unknown error 98765"},
      {-1, "Unknown error -1"},
  };
  for (auto [errnum, text] : kCases) EXPECT_EQ(system_error_text(errnum), text) << errnum;
}

}  // namespace
}  // namespace vellumo::platform
