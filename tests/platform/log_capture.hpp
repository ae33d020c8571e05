/*
 * Takes over the log sink on construction and puts the previous one back on destruction, so nested
 * captures must end in reverse order.
 */
#pragma once
// Collects the log lines written while it lives ("WARN|target|text").
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.hpp"

namespace vellumo::platform::testing {

class LogCapture {
 public:
  LogCapture() {
    previous_ = log::set_sink([this](log::Level level, std::string_view target, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(log::level_name(level)) + "|" + std::string(target) + "|" + std::string(text));
    });
  }
  ~LogCapture() { log::set_sink(std::move(previous_)); }
  // The sink holds this object's address, and a copy would put the previous sink back a second
  // time.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  log::Sink previous_;
};

}  // namespace vellumo::platform::testing
