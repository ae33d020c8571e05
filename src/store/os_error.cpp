/*
 * Builds the parts of file error messages and joins them, so that callers supply only a code, a
 * path or a reason.
 */
#include "store/os_error.hpp"

#include "platform/system_error.hpp"
#include "text/utf.hpp"

namespace vellumo::store {

std::string os_error_text(int code) {
  std::string text = platform::system_error_text(code);
  // Trailing blanks and line ends go, so the number stays on the message's own line.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text + " (os error " + std::to_string(code) + ")";
}

std::string path_text(const std::filesystem::path& path) {
  return text::to_valid_utf8(path.native());
}

std::string read_failure(const std::filesystem::path& path, std::string_view reason) {
  std::string out = path_text(path);
  out += ": ";
  out += reason;
  return out;
}

}  // namespace vellumo::store
