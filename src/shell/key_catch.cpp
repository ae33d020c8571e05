/*
 * Keeps caught keys in one queue, with each waiting press stored as a position in it, and releases
 * the queue section by section. begin opens the catch, keep and keep_press fill it, and hand_over
 * gives out the keys ahead of the first press. If a press waits there, the caller must follow with
 * mark_sent; reach_mark then removes that press and frees the next section. The caller passes in
 * every time, and has to act on the deadline itself.
 */
#include "shell/key_catch.hpp"

#include <algorithm>
#include <utility>

namespace vellumo::shell {

bool KeyCatch::begin(TimePoint now) {
  if (catching_) return false;
  catching_ = true;
  awaiting_mark_ = false;
  deadline_ = now + kLimit;
  keys_.clear();
  presses_.clear();
  down_.clear();
  return true;
}

bool KeyCatch::wait_behind_page(TimePoint now) {
  if (!catching_ || awaiting_mark_) return false;
  // Position 0 puts this press ahead of every caught key; the positions behind it stay in
  // ascending order.
  presses_.insert(presses_.begin(), 0);
  awaiting_mark_ = true;
  deadline_ = now + kMarkLimit;
  page_moved_ = now;
  return true;
}

std::uint32_t KeyCatch::mark_sent(TimePoint now) {
  awaited_mark_ = number_mark();
  if (awaiting_mark()) {
    deadline_ = std::max(deadline_, now + kMarkLimit);
    page_moved_ = std::max(page_moved_, now);
  }
  return awaited_mark_;
}

bool KeyCatch::page_lost(TimePoint now) {
  // Passing the awaited number itself makes the comparison succeed, so only whether a press is
  // waiting decides.
  return reach_mark(awaited_mark_, now);
}

bool KeyCatch::page_moved(TimePoint now) {
  if (!awaiting_mark()) return false;
  page_moved_ = std::max(page_moved_, now);
  if (now + kMarkLimit <= deadline_) return false;
  deadline_ = now + kMarkLimit;
  return true;
}

std::optional<KeyCatch::TimePoint> KeyCatch::working_page_deadline(TimePoint moved, TimePoint now) {
  const TimePoint last = moved + kSlowPageLimit;
  if (now >= last) return std::nullopt;
  // With the last move at 0 ms and now at 4400 ms, the next look is due at 4500 ms, not 4650.
  return std::min(now + kWorkingLook, last);
}

bool KeyCatch::page_working(TimePoint now) {
  if (!awaiting_mark()) return false;
  const std::optional<TimePoint> later = working_page_deadline(page_moved_, now);
  if (!later) return false;
  deadline_ = std::max(deadline_, *later);
  return true;
}

bool KeyCatch::keep_press() {
  if (!catching_) return false;
  presses_.push_back(keys_.size());
  return true;
}

bool KeyCatch::reach_mark(std::optional<std::uint32_t> mark, TimePoint now) {
  if (!awaiting_mark() || mark != awaited_mark_) return false;
  awaiting_mark_ = false;
  // No other position needs shifting: the front press already stands at 0, with no keys left
  // before it.
  presses_.erase(presses_.begin());
  deadline_ = now + kLimit;
  return true;
}

bool KeyCatch::press_acts_on_hide(TimePoint now) {
  if (!catching_ || awaiting_mark_ || presses_.empty()) return false;
  const std::size_t before = presses_.front();
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(before));
  presses_.erase(presses_.begin());
  // Positions count from the queue's start, so they shrink with it: {2, 5} becomes {3} once two
  // keys and the first press are gone.
  for (std::size_t& b : presses_) b -= before;
  down_.clear();
  deadline_ = now + kLimit;
  return true;
}

bool KeyCatch::keep(const CaughtKey& key) {
  if (!catching_) return false;
  keys_.push_back(key);
  return true;
}

bool KeyCatch::releases_earlier_press(const CaughtKey& key) const {
  if (!catching_ || key.press || std::ranges::find(down_, key.code) != down_.end()) return false;
  return std::ranges::none_of(keys_, [&](const CaughtKey& k) { return k.press && k.code == key.code; });
}

std::vector<CaughtKey> KeyCatch::hand_over() {
  std::vector<CaughtKey> out;
  if (!catching_ || awaiting_mark_) return out;
  // With five keys and presses at {2, 4}, two keys are taken and {0, 2} remains. A press at 0
  // yields no keys, yet still starts a wait for a mark.
  const std::size_t count = presses_.empty() ? keys_.size() : presses_.front();
  for (std::size_t i = 0; i < count; ++i) {
    const CaughtKey& key = keys_[i];
    if (key.press) {
      down_.push_back(key.code);
    } else {
      auto it = std::ranges::find(down_, key.code);
      // A skipped release still counts as taken and is erased from the queue below.
      if (it == down_.end()) continue;
      down_.erase(it);
    }
    out.push_back(key);
  }
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
  for (std::size_t& before : presses_) before -= count;
  if (presses_.empty())
    catching_ = false;
  else
    awaiting_mark_ = true;
  return out;
}

void KeyCatch::press_acts(TimePoint now) {
  if (catching_ && !awaiting_mark_) deadline_ = std::max(deadline_, now + kLimit);
}

std::vector<CaughtKey> typed_before_press(std::span<const CaughtKey> keys,
                                          const std::function<bool(std::uint32_t code)>& is_modifier) {
  std::vector<CaughtKey> typed;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    const bool released_later =
        std::any_of(it + 1, keys.end(), [&](const CaughtKey& k) { return !k.press && k.code == it->code; });
    // Only a modifier's press with no release later in the span is left out.
    if (!it->press || released_later || !is_modifier(it->code)) typed.push_back(*it);
  }
  return typed;
}

std::vector<CaughtKey> KeyCatch::end() {
  catching_ = false;
  awaiting_mark_ = false;
  presses_.clear();
  down_.clear();
  return std::exchange(keys_, {});
}

}  // namespace vellumo::shell
