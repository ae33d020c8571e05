#include "store/os_error.hpp"

#include <cstring>

#include "text/utf.hpp"

namespace vellumo::store {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r: returns the message, which may or may not live in `buffer`.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  std::string text = message ? message : "Unknown error";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text + " (os error " + std::to_string(code) + ")";
}

std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (text::is_valid_utf8(bytes)) return bytes;
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point(bytes, pos));
  return out;
}

std::string read_failure(const std::filesystem::path& path, std::string_view reason) {
  std::string out = path_text(path);
  out += ": ";
  out += reason;
  return out;
}

}  // namespace vellumo::store
