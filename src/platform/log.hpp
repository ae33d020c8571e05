#pragma once
// The program's log: a level, a target naming the module ("vellumo_lib::store") and a
// text. Only warn and error are ever written; the sink is installed at set-up (the
// log file) or by a test (a capture). Never pass prompt text, clipboard text, command
// arguments or reader errors that quote values.
#include <functional>
#include <string>
#include <string_view>

namespace vellumo::platform::log {

enum class Level { Error, Warn };

using Sink = std::function<void(Level, std::string_view target, std::string_view text)>;

// Replaces the sink; returns the previous one. Without a sink lines are dropped.
Sink set_sink(Sink sink);

void write(Level level, std::string_view target, std::string_view text);
inline void warn(std::string_view target, std::string_view text) { write(Level::Warn, target, text); }
inline void error(std::string_view target, std::string_view text) { write(Level::Error, target, text); }

std::string_view level_name(Level level);

}  // namespace vellumo::platform::log
