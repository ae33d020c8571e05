#pragma once
// The host's standard output: one JSON object a line, written whole from any thread.
#include <cstdio>
#include <mutex>
#include <string>

#include "json/value.hpp"
#include "json/writer.hpp"

namespace vellumo::testhost {

class HostOutput {
 public:
  void line(const json::Value& value) {
    std::string text = json::write(value, json::Style::compact);
    text += '\n';
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// The host's own log (standard error), for what a failing test prints.
void host_log(const std::string& text);

}  // namespace vellumo::testhost
