// Any bytes as config.json; settings the reader accepts must survive both written
// forms (the file and the get_config reply) unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/config.hpp"

namespace store = vellumo::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto config = store::deserialize_config(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!config) {
    if (config.error().empty()) std::abort();
    return 0;
  }
  for (const auto& written : {store::config_file_form(*config), store::config_reply_form(*config)}) {
    const auto again = store::deserialize_config(written);
    if (!again || !(*again == *config)) std::abort();
  }
  return 0;
}
