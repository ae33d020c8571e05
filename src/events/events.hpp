#pragma once
// The events the native side sends to the pages: one helper per event, so that every
// emit of the program names its event, its payload and its receivers in one place.
// Events flow only from here to the pages; the pages send none back.
//
//   event               payload                  to                when
//   "notice"            {"kind","message"}       every page        a notice is raised
//   "snippets-changed"  the revision (number)    every page        while a manager window exists
//   "edit-prompt"       the prompt id (string)   every page        an existing manager opens a prompt
//   "update-offer"      {"version","notes"}      every page        an existing manager offers the update
//   "update-available"  {"version","notes"}      every page        a check found an update
//   "first-popup"       null                     every page        first summon while popupSeen was off
//   "popup-shown"       {"unchanged"}            every page        every summon, after show and focus
//   "quit-requested"    the request's number     every page        while a manager window exists
//   "paste-failed"      {"message"}              the popup only    the paste worker could not paste
//
// "notice" is the one event not sent from here: store::push_notice queues the notice
// for take_notices and announces it in the same step, through the handle's emitter
// (which also works before a shell is attached).
//
// Each helper returns whether the shell took the event; most callers drop that (a
// page that cannot be reached must not stop the operation that raised the event).
// Safe from any thread: the shell carries the event to the pages' thread and never
// waits for a page.
//
// Header-only: the popup host, the paste worker, the update checker and the commands
// send their events through it without linking anything more.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "shell/shell.hpp"
#include "state/app_handle.hpp"
#include "state/window_labels.hpp"
#include "store/library_store.hpp"
#include "store/replies.hpp"

namespace vellumo::events {

inline constexpr std::string_view kNoticeEvent = "notice";
inline constexpr std::string_view kSnippetsChangedEvent = "snippets-changed";
inline constexpr std::string_view kEditPromptEvent = "edit-prompt";
inline constexpr std::string_view kUpdateOfferEvent = "update-offer";
inline constexpr std::string_view kUpdateAvailableEvent = "update-available";
inline constexpr std::string_view kFirstPopupEvent = "first-popup";
inline constexpr std::string_view kPopupShownEvent = "popup-shown";
inline constexpr std::string_view kQuitRequestedEvent = "quit-requested";
inline constexpr std::string_view kPasteFailedEvent = "paste-failed";

using EmitResult = std::expected<void, std::string>;

namespace detail {

inline json::Value update_info_value(const store::UpdateInfo& info) {
  json::Object o;
  o.insert_or_assign("version", info.version);
  o.insert_or_assign("notes", info.notes);
  return o;
}

}  // namespace detail

// "snippets-changed" with the library revision read now, only while a manager window
// exists (no manager: nothing is sent). Called after the library was saved, while the
// caller still holds store_lock, so the revision sent is the one its save produced.
// A failed emit is dropped without a log line.
inline void emit_snippets_changed(const state::AppHandle& app) {
  shell::Shell& shell = app.shell();
  if (!shell.has_window(state::kManagerWindow)) return;
  const std::uint64_t revision = store::library_revision(app);
  (void)shell.emit(kSnippetsChangedEvent, json::Value(revision));
}

// "edit-prompt" with the prompt id, to an existing manager after it was shown,
// unminimized and focused. A new manager gets the id through its opening instead.
inline EmitResult emit_edit_prompt(const state::AppHandle& app, std::string_view id) {
  return app.shell().emit(kEditPromptEvent, json::Value(id));
}

// "update-offer" with the waiting update, to an existing manager after it was shown,
// unminimized and focused.
inline EmitResult emit_update_offer(const state::AppHandle& app, const store::UpdateInfo& info) {
  return app.shell().emit(kUpdateOfferEvent, detail::update_info_value(info));
}

// "update-available" with the update a check has just found (background or asked for).
inline EmitResult emit_update_available(const state::AppHandle& app, const store::UpdateInfo& info) {
  return app.shell().emit(kUpdateAvailableEvent, detail::update_info_value(info));
}

// "first-popup": the first summon of a run that started with popupSeen off, after the
// attempt to record it and before the popup is placed and shown.
inline EmitResult emit_first_popup(const state::AppHandle& app) {
  return app.shell().emit(kFirstPopupEvent, json::Value(nullptr));
}

// "popup-shown" with {"unchanged": bool}: every summon, after the popup was placed,
// shown and focused; the popup page resets and reloads on it. `unchanged`: neither the
// library nor the settings changed since the popup page last read them, so the list it
// holds may show in the summon's first frame.
inline EmitResult emit_popup_shown(const state::AppHandle& app, bool unchanged) {
  json::Object o;
  o.insert_or_assign("unchanged", unchanged);
  return app.shell().emit(kPopupShownEvent, json::Value(std::move(o)));
}

// "quit-requested" with the request's number: asks the manager page to flush its
// pending edit and answer with quit_now, or with cancel_quit naming that number. The
// caller checks that a manager window exists and uses the result to decide whether to
// wait for the answer.
inline EmitResult emit_quit_requested(const state::AppHandle& app, std::uint64_t request) {
  return app.shell().emit(kQuitRequestedEvent, json::Value(request));
}

// "paste-failed" with {"message": sentence}, to the popup only, after the popup was
// shown and focused again.
inline EmitResult emit_paste_failed(const state::AppHandle& app, std::string_view message) {
  json::Object o;
  o.insert_or_assign("message", std::string(message));
  return app.shell().emit_to(state::kPopupWindow, kPasteFailedEvent, json::Value(std::move(o)));
}

}  // namespace vellumo::events
