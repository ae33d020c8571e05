#include "store/config_store.hpp"

#include "json/reader.hpp"
#include "store/data_dir.hpp"
#include "store/data_file_save.hpp"
#include "store/notices.hpp"
#include "store/os_error.hpp"
#include "store/pack_paths.hpp"
#include "store/quarantine.hpp"
#include "store/read_file.hpp"

namespace vellumo::store {

std::string_view skip_byte_order_mark(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::expected<Config, std::string> load_config(const state::AppHandle& app) {
  const auto path = config_path(app);
  auto bytes = read_text_file(path);
  std::string problem;
  if (!bytes) {
    if (bytes.error().not_found) return default_config();
    // A FIFO, a link or an oversized file is set aside like unreadable content.
    if (!bytes.error().unusable) return std::unexpected(read_failure(path, bytes.error().reason));
    problem = std::move(bytes.error().reason);
  } else {
    auto parsed = deserialize_config(skip_byte_order_mark(*bytes));
    if (parsed) {
      if (!relink_pack_paths(*parsed, packs_dir(app))) return parsed;
      if (app.state().config_locked) return parsed;
      if (auto saved = save_config(app, *parsed); !saved) return std::unexpected(std::move(saved.error()));
      return parsed;
    }
    problem = std::move(parsed.error());
  }

  auto moved = quarantine_file(path, app.clock());
  if (!moved) return std::unexpected(std::move(moved.error()));
  const std::string tail = "The file was moved to " + path_text(*moved) +
                           " and defaults apply \u2014 hotkey, pack locks and pack file paths are in that file.";
  // The log line leaves out the reader's error: it can quote a value from the file.
  push_notice(app, "config-recovered", "Your settings couldn't be read (" + problem + "). " + tail,
              "Your settings couldn't be read. " + tail);

  Config defaults = default_config();
  if (app.state().config_locked) return defaults;
  if (auto saved = save_config(app, defaults); !saved) return std::unexpected(std::move(saved.error()));
  return defaults;
}

std::expected<void, std::string> save_config(const state::AppHandle& app, const Config& config) {
  if (app.state().config_locked) return std::unexpected(std::string(kConfigLockedSentence));
  return save_data_file(config_path(app), config_file_form(config), app.clock(), app.state().config_save_failing,
                        "the settings");
}

std::string read_raw_hotkey(const state::AppHandle& app) {
  auto bytes = read_text_file(config_path(app));
  if (!bytes) return std::string(kOldDefaultHotkey);
  auto value = json::parse(*bytes);
  if (!value) return std::string(kOldDefaultHotkey);
  const json::Value* hotkey = value->find("hotkey");
  const std::string* text = hotkey ? hotkey->if_string() : nullptr;
  return text ? *text : std::string(kOldDefaultHotkey);
}

}  // namespace vellumo::store
