/*
 * Passes log lines to one replaceable sink shared by the whole process, one line at a time.
 */
#include "platform/log.hpp"

#include <mutex>

namespace vellumo::platform::log {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

Sink& current_sink() {
  static Sink sink;
  return sink;
}

}  // namespace

Sink set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex());
  std::swap(current_sink(), sink);
  return sink;
}

void write(Level level, std::string_view target, std::string_view text) {
  // Held while the sink runs, so a sink must not log or call set_sink itself.
  std::lock_guard lock(sink_mutex());
  if (current_sink()) current_sink()(level, target, text);
}

std::string_view level_name(Level level) { return level == Level::Error ? "ERROR" : "WARN"; }

}  // namespace vellumo::platform::log
