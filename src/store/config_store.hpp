#pragma once
// The settings store: config.json in the data folder, read whole on every load (no
// cache) and written whole through write_atomic. A file that cannot be parsed is
// moved aside with the notice "config-recovered" and the defaults take its place.
// Callers hold the store lock from their load to their save (the set-up routine runs
// before the first command, without it); these functions take no lock.
#include <expected>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "store/config.hpp"

namespace vellumo::store {

// The hotkey older versions used by default; a config.json without a usable hotkey
// string means this one to read_raw_hotkey.
inline constexpr std::string_view kOldDefaultHotkey = "ctrl+shift+v";

// The refusal of save_config while config_locked is set.
inline constexpr std::string_view kConfigLockedSentence =
    "settings can't be saved this launch, because config.json couldn't be prepared at startup. "
    "Restart Vellumo to try again.";

// The settings, or the sentence the user reads. A missing file gives the defaults
// (nothing written). Registry paths are brought to their stored form and the record
// written back when one changed (not while config_locked).
std::expected<Config, std::string> load_config(const state::AppHandle& app);

// Writes config.json; refused with kConfigLockedSentence while config_locked is set.
// A write failure is "<file that could not be written>: <reason>", logged
// (data_file_save.hpp).
std::expected<void, std::string> save_config(const state::AppHandle& app, const Config& config);

// The `hotkey` string of config.json exactly as stored, read from the first byte (a
// byte-order mark is not skipped); kOldDefaultHotkey on any failure. Never fails.
std::string read_raw_hotkey(const state::AppHandle& app);

// The text after a leading UTF-8 byte-order mark, or all of it.
std::string_view skip_byte_order_mark(std::string_view text);

}  // namespace vellumo::store
