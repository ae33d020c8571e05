// Any bytes as a library file; a list the reader accepts must read back equal from
// the text the writer makes of it. `category` is read (older files carry it) but never
// written, so it is left out of the comparison.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/snippet.hpp"

namespace store = vellumo::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto library = store::deserialize_snippet_list(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!library) {
    if (library.error().empty()) std::abort();
    return 0;
  }
  for (auto& snippet : *library) snippet.category.clear();
  const auto again = store::deserialize_snippet_list(store::serialize_snippet_list(*library));
  if (!again || !(*again == *library)) std::abort();
  return 0;
}
