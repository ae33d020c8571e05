#pragma once
// The system's message for an errno value ("No such file or directory"), safe to call
// from any thread: std::strerror may hand every thread the same buffer.
#include <string>

namespace vellumo::platform {

// The message as the C library words it; "Unknown error N" for a number it does not know.
std::string system_error_text(int errnum);

}  // namespace vellumo::platform
