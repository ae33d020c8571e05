// Any bytes through the JSON reader; what it accepts must survive the writer: the
// compact and the pretty text both read back to an equal value, and writing that
// value again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace json = vellumo::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = json::parse(text);
  if (!value) return 0;
  for (const json::Style style : {json::Style::compact, json::Style::pretty}) {
    const std::string written = json::write(*value, style);
    const auto again = json::parse(written);
    if (!again || !(*again == *value)) std::abort();
    if (json::write(*again, style) != written) std::abort();
  }
  return 0;
}
