/*
 * Works out from the data folder and the text of config.json whether the old hotkey is needed,
 * builds the whole new file in memory and writes it in one step at the end. Each earlier return
 * leaves the disk untouched: true there means nothing had to be pinned, false that config.json
 * must be left alone.
 */
#include "migrations/hotkey_pin.hpp"

#include <expected>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "migrations/first_run.hpp"
#include "migrations/older_folders.hpp"
#include "platform/log.hpp"
#include "store/config.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/os_error.hpp"
#include "store/read_file.hpp"
#include "store/write_atomic.hpp"

namespace vellumo::migrations {
namespace {

bool not_pinned(std::string_view error) {
  platform::log::warn(kLogTarget, "couldn't pin the old default hotkey into config.json: " + std::string(error));
  return false;
}

}  // namespace

bool pin_default_hotkey(const state::AppHandle& app, bool moved) {
  if (!moved) {
    platform::log::warn(kLogTarget, "the data folder move failed; leaving config.json alone this launch");
    return false;
  }
  // Must come before the read: a first run has no config.json either, and the not_found branch
  // below would give it the old hotkey.
  if (is_empty_data_dir(store::data_dir(app))) return true;

  const auto path = store::config_path(app);
  auto text = store::read_text_file(path);
  std::string bytes;
  if (!text) {
    if (text.error().reason == store::kInvalidUtf8) return true;  // load_config reports it
    if (!text.error().not_found) return not_pinned(text.error().reason);
    store::Config config = store::default_config();
    config.hotkey = store::kOldDefaultHotkey;
    bytes = store::config_file_form(config);
  } else {
    auto value = json::parse(store::skip_byte_order_mark(*text));
    if (!value) return true;
    json::Object* object = value->if_object();
    // Only the key's presence counts: {"hotkey": null} stays as it is, while {} gets the old
    // default.
    if (!object || object->contains("hotkey")) return true;
    object->insert_or_assign("hotkey", store::kOldDefaultHotkey);
    bytes = json::write(*value, json::Style::pretty);
  }
  if (auto written = store::write_atomic(path, bytes, app.clock()); !written) return not_pinned(written.error());
  return true;
}

}  // namespace vellumo::migrations
