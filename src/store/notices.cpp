/*
 * Turns a problem into a log line, a queued record in AppState and an event. The event payload and
 * the list reply go through one writer, so a page gets the same object shape either way.
 */
#include "store/notices.hpp"

#include <utility>

#include "platform/log.hpp"

namespace vellumo::store {

void push_notice(const state::AppHandle& app, std::string kind, std::string message) {
  // A copy, because `message` is moved from in the same call that views the log text.
  std::string log_message = message;
  push_notice(app, std::move(kind), std::move(message), log_message);
}

void push_notice(const state::AppHandle& app, std::string kind, std::string message, std::string_view log_message) {
  std::string line = kind;
  line += ": ";
  line += log_message;
  platform::log::warn("vellumo_lib::store", line);

  state::Notice notice{std::move(kind), std::move(message)};
  // Built before the notice is moved into the queue, which would leave its strings unspecified.
  const std::string payload = notice_json(notice);
  app.state().notices.with([&](std::vector<state::Notice>& queue) { queue.push_back(std::move(notice)); });
  // Emitted after the lock is released: the page that hears it finds it queued.
  app.emit_json("notice", payload);
}

std::vector<state::Notice> take_notices(const state::AppHandle& app) {
  // Collecting and emptying are one step inside `with`, so no notice is handed out twice.
  return app.state().notices.with([](std::vector<state::Notice>& queue) { return std::exchange(queue, {}); });
}

void write_notice(json::Writer& w, const state::Notice& notice) {
  w.begin_object();
  w.key("kind").string(notice.kind);
  w.key("message").string(notice.message);
  w.end_object();
}

std::string notice_json(const state::Notice& notice) {
  json::Writer w(json::Style::compact);
  write_notice(w, notice);
  return w.take();
}

std::string notice_list_json(const std::vector<state::Notice>& notices) {
  json::Writer w(json::Style::compact);
  w.begin_array();
  for (const auto& n : notices) write_notice(w, n);
  w.end_array();
  return w.take();
}

}  // namespace vellumo::store
