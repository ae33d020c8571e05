#pragma once
// Existing users keep the hotkey they were used to: a config.json without a hotkey
// gets the old default (store::kOldDefaultHotkey) written into it before the
// settings are first read, since a file without the key now reads as the new default.
#include "state/app_handle.hpp"

namespace vellumo::migrations {

// True when config.json may be used and written this launch; false when it must be
// left alone: the data folder move failed (`moved` false, nothing is touched) or the
// file could not be read or written (both logged).
//
// A first run (an empty data folder) keeps the new default and writes nothing. A
// missing config.json beside other data becomes the default settings with the old
// hotkey. An existing file is rewritten only when it is a JSON object without a
// "hotkey" key (a leading byte-order mark is skipped, as load_config skips it); its
// members then come out in ascending key order, unknown ones included. A file that
// does not parse is left for load_config to recover.
bool pin_default_hotkey(const state::AppHandle& app, bool moved);

}  // namespace vellumo::migrations
