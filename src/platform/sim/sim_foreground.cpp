/*
 * Keeps a table of windows and the current foreground window under one mutex, and tells watchers
 * of changes after releasing it. set_foreground is the request that can be refused; activate
 * switches without any check, as if the change came from elsewhere; report only notifies and
 * leaves the state alone.
 */
#include "platform/sim/sim_foreground.hpp"

namespace vellumo::platform::sim {

WindowId SimForeground::foreground_window() {
  std::lock_guard lock(mutex_);
  return foreground_;
}

ProcessId SimForeground::window_process_id(WindowId window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  // An unknown window gives 0, which SimClipboard::text_fetched_by does not match as a process.
  return it == windows_.end() ? 0 : it->second.process;
}

ProcessId SimForeground::current_process_id() {
  std::lock_guard lock(mutex_);
  return own_process_;
}

std::optional<std::string> SimForeground::window_class(WindowId window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  // An empty class name is reported as none, unlike an empty title, which window_title passes
  // through.
  if (it == windows_.end() || !it->second.class_name || it->second.class_name->empty()) return std::nullopt;
  return it->second.class_name;
}

std::optional<std::string> SimForeground::window_title(WindowId window) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? std::nullopt : it->second.title;
}

bool SimForeground::set_foreground(WindowId window) {
  {
    std::lock_guard lock(mutex_);
    // Noted before the checks, so refused requests appear in set_foreground_calls too. A refusal
    // changes nothing else and no watcher hears of it.
    set_calls_.push_back(window);
    if (window == kNoWindow || !windows_.contains(window) || refuse_all_ || refused_.contains(window)) return false;
    foreground_ = window;
  }
  // Watchers are told even when the window was already in front.
  notify(ForegroundChange{window, 0});
  return true;
}

bool SimForeground::watch_foreground(std::function<void(const ForegroundChange&)> on_change) {
  std::lock_guard lock(mutex_);
  if (fail_watch_) return false;
  watchers_.push_back(std::move(on_change));
  return true;
}

void SimForeground::add_window(WindowId window, ProcessId process, std::optional<std::string> class_name) {
  std::lock_guard lock(mutex_);
  // Adding a known window again replaces its whole entry, title included, so set_title has to come
  // afterwards; for an unknown window set_title does nothing.
  windows_[window] = Info{process, std::move(class_name), std::nullopt};
}

void SimForeground::set_title(WindowId window, std::optional<std::string> title) {
  std::lock_guard lock(mutex_);
  if (auto it = windows_.find(window); it != windows_.end()) it->second.title = std::move(title);
}

void SimForeground::remove_window(WindowId window) {
  std::lock_guard lock(mutex_);
  // The foreground is not touched: if this window was in front, foreground_window still returns it
  // while its process reads as 0.
  windows_.erase(window);
}

void SimForeground::set_own_process_id(ProcessId process) {
  std::lock_guard lock(mutex_);
  own_process_ = process;
}

void SimForeground::activate(WindowId window, std::int32_t object_id) {
  {
    std::lock_guard lock(mutex_);
    // The window need not have been added, and refusals do not apply.
    foreground_ = window;
  }
  notify(ForegroundChange{window, object_id});
}

void SimForeground::report(const ForegroundChange& change) { notify(change); }

void SimForeground::refuse_set_foreground(WindowId window, bool refuse) {
  std::lock_guard lock(mutex_);
  // kNoWindow stands for all windows and has its own flag, so lifting that refusal leaves windows
  // refused one by one still refused.
  if (window == kNoWindow) {
    refuse_all_ = refuse;
  } else if (refuse) {
    refused_.insert(window);
  } else {
    refused_.erase(window);
  }
}

void SimForeground::fail_watch(bool fail) {
  std::lock_guard lock(mutex_);
  fail_watch_ = fail;
}

std::vector<WindowId> SimForeground::set_foreground_calls() const {
  std::lock_guard lock(mutex_);
  return set_calls_;
}

std::size_t SimForeground::watcher_count() const {
  std::lock_guard lock(mutex_);
  return watchers_.size();
}

// Watchers run without the lock: they read the foreground state back.
void SimForeground::notify(const ForegroundChange& change) {
  std::vector<std::function<void(const ForegroundChange&)>> watchers;
  {
    std::lock_guard lock(mutex_);
    // Looping over a copy lets a watcher register another one without disturbing the loop; the new
    // one hears of the next change.
    watchers = watchers_;
  }
  for (auto& w : watchers) w(change);
}

}  // namespace vellumo::platform::sim
