/*
 * Detects whether the files changed since the popup read them, by comparing marks. Marks are taken
 * before a read and stored after it, so a change made during the read makes the later comparison
 * fail.
 */
#include "paste/popup_read.hpp"

#include "state/app_state.hpp"
#include "store/data_dir.hpp"
#include "store/file_mark.hpp"
#include "store/library_store.hpp"

namespace vellumo::paste {

ReadMarks marks_before_library_read(const state::AppHandle& app) {
  return {store::library_revision(app), store::settled_mark(store::library_path(app))};
}

ReadMarks marks_before_config_read(const state::AppHandle& app) {
  // The 0 is a filler: popup_read_config stores only the mark.
  return {0, store::settled_mark(store::config_path(app))};
}

void popup_read_library(const state::AppHandle& app, const ReadMarks& before, bool read) {
  app.state().popup_read.with([&](state::PopupRead& r) {
    r.revision = before.revision;
    r.library = read ? before.mark : std::nullopt;
  });
}

void popup_read_config(const state::AppHandle& app, const ReadMarks& before, bool read) {
  app.state().popup_read.with([&](state::PopupRead& r) { r.config = read ? before.mark : std::nullopt; });
}

bool popup_read_is_current(const state::AppHandle& app) {
  // Copied out so the popup_read lock is free again before the revision and the files are
  // consulted.
  const state::PopupRead held = app.state().popup_read.with([](const state::PopupRead& r) { return r; });
  if (!held.library || !held.config || held.revision != store::library_revision(app)) return false;
  return store::file_mark(store::library_path(app)) == held.library &&
         store::file_mark(store::config_path(app)) == held.config;
}

}  // namespace vellumo::paste
