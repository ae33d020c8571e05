#include "platform/system_error.hpp"

#include <cstring>

namespace vellumo::platform {
namespace {

// strerror_r has two forms, chosen by the feature macros: the GNU one returns the
// message (which may or may not live in `buffer`), the XSI one returns 0 and fills
// `buffer`. Overloads on the return type take whichever this library declares.
[[maybe_unused]] const char* message_of(const char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* message_of(int xsi_result, const char* buffer) {
  return xsi_result == 0 ? buffer : nullptr;
}

}  // namespace

std::string system_error_text(int errnum) {
  char buffer[256] = {};
  const char* message = message_of(::strerror_r(errnum, buffer, sizeof buffer), buffer);
  if (message == nullptr || *message == '\0') return "Unknown error " + std::to_string(errnum);
  return message;
}

}  // namespace vellumo::platform
