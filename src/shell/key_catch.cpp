#include "shell/key_catch.hpp"

#include <algorithm>

namespace vellumo::shell {

bool KeyCatch::begin(TimePoint now) {
  if (catching_) return false;
  catching_ = true;
  awaiting_mark_ = false;
  deadline_ = now + kLimit;
  keys_.clear();
  return true;
}

bool KeyCatch::begin_behind_page(TimePoint now) {
  if (!begin(now)) return false;
  awaiting_mark_ = true;
  return true;
}

bool KeyCatch::reach_mark(TimePoint now) {
  if (!awaiting_mark()) return false;
  awaiting_mark_ = false;
  deadline_ = now + kLimit;
  return true;
}

bool KeyCatch::keep(const CaughtKey& key) {
  if (!catching_) return false;
  keys_.push_back(key);
  return true;
}

std::vector<CaughtKey> KeyCatch::hand_over() {
  std::vector<CaughtKey> out;
  if (!catching_) return out;
  catching_ = false;
  awaiting_mark_ = false;
  std::vector<std::uint32_t> down;  // keys whose press is handed over and not yet let go
  for (const CaughtKey& key : keys_) {
    if (key.press) {
      down.push_back(key.code);
    } else {
      auto it = std::ranges::find(down, key.code);
      if (it == down.end()) continue;
      down.erase(it);
    }
    out.push_back(key);
  }
  keys_.clear();
  return out;
}

std::size_t KeyCatch::drop() {
  const auto presses = static_cast<std::size_t>(std::ranges::count_if(keys_, [](const CaughtKey& k) { return k.press; }));
  catching_ = false;
  awaiting_mark_ = false;
  keys_.clear();
  return presses;
}

}  // namespace vellumo::shell
