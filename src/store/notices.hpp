#pragma once
// Raising and collecting notices. push_notice logs the notice, queues it in AppState
// and announces it to every page with the event "notice"; the queue keeps it until
// take_notices, so a page that loads later still gets it.
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.hpp"
#include "state/app_handle.hpp"
#include "state/notice.hpp"

namespace vellumo::store {

// Safe from any thread, with or without the store lock. Never fails. `log_message`
// replaces the message in the log line where the message quotes user data (the
// recovery notices quote the reader's error, which can quote a prompt's text).
void push_notice(const state::AppHandle& app, std::string kind, std::string message);
void push_notice(const state::AppHandle& app, std::string kind, std::string message, std::string_view log_message);

// The queued notices in the order raised; the queue is left empty.
std::vector<state::Notice> take_notices(const state::AppHandle& app);

// {"kind":…,"message":…}
void write_notice(json::Writer& writer, const state::Notice& notice);
std::string notice_json(const state::Notice& notice);
// The reply of take_notices: an array of notices.
std::string notice_list_json(const std::vector<state::Notice>& notices);

}  // namespace vellumo::store
