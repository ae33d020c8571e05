#include "shell/key_record.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vellumo::shell {

bool KeyRecord::changes_something(std::string_view name) {
  // The popup's reads; a command not named here counts as a change, so a new one can
  // at worst leave keys out of a record, never type them twice.
  constexpr std::array<std::string_view, 3> kReads{"get_snippets", "get_config", "get_clipboard_text"};
  return std::ranges::find(kReads, name) == kReads.end();
}

void KeyRecord::shown() {
  recording_ = true;
  whole_ = true;
  keys_.clear();
}

void KeyRecord::ended() {
  recording_ = false;
  whole_ = true;
  keys_.clear();
}

void KeyRecord::page_acted() {
  whole_ = true;
  keys_.clear();
}

bool KeyRecord::key(const CaughtKey& key) {
  if (!recording_) return false;
  if (holding()) {
    keys_.push_back(key);
    return true;
  }
  if (!whole_) return false;
  keys_.push_back(key);
  if (keys_.size() > kMostKeys) {
    whole_ = false;
    keys_.clear();
  }
  return false;
}

void KeyRecord::page_ended(TimePoint now) {
  ended_at_ = now;
  back_by_ = now + kBackLimit;
}

bool KeyRecord::page_working(TimePoint now) {
  if (!holding() || now >= ended_at_ + kWorkingBackLimit) return false;
  back_by_ = std::max(*back_by_, std::min(now + KeyCatch::kWorkingLook, ended_at_ + kWorkingBackLimit));
  return true;
}

std::vector<CaughtKey> KeyRecord::page_back() {
  if (!holding()) return {};
  back_by_.reset();
  // The page is made anew from what it is handed: a record begins there, whole.
  whole_ = true;
  if (!recording_) {
    keys_.clear();
    return {};
  }
  return std::exchange(keys_, {});
}

std::size_t KeyRecord::give_up() {
  back_by_.reset();
  whole_ = true;
  return std::exchange(keys_, {}).size();
}

}  // namespace vellumo::shell
