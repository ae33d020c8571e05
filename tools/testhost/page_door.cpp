/*
 * Carries page messages from HTTP threads to the main loop and their answers back. call() queues a
 * message and sleeps; take() empties the queue, answered() stores the envelope, and release()
 * wakes the sleeper, which removes its own pending entry. One mutex guards the state they share.
 */
#include "testhost/page_door.hpp"

#include <cstdio>
#include <random>

namespace vellumo::testhost {
namespace {

// 128 random bits as hex: another local process cannot guess a page's door.
std::string new_token() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
    token += part;
  }
  return token;
}

}  // namespace

void PageDoors::set_own_origin(std::string origin) {
  std::lock_guard lock(mutex_);
  own_origin_ = std::move(origin);
}

Door PageDoors::open(std::string_view label) {
  std::lock_guard lock(mutex_);
  Door door{next_door_++, new_token()};
  labels_.emplace(door.id, std::string(label));
  doors_.emplace(door.token, door);
  return door;
}

DoorAnswer PageDoors::call(std::string_view token, std::string_view origin, std::string text) {
  const auto arrived = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  if (closed_) return {503, "the host is stopping"};
  auto door = doors_.find(token);
  if (door == doors_.end()) return {403, "not a door of this host"};
  const std::uint64_t seq = next_seq_++;
  // While no own origin is set, no call counts as the program's own page, even one with an empty
  // origin.
  inbox_.push_back(DoorCall{seq, door->second.id, labels_.at(door->second.id),
                            !own_origin_.empty() && origin == own_origin_, std::move(text), arrived});
  pending_.emplace(seq, Pending{});
  wake_.signal();
  // All waiting calls share this condition, so each wakes and checks its own entry.
  changed_.wait(lock, [&] { return closed_ || pending_.at(seq).released; });
  auto done = pending_.extract(seq);
  // An answer released before close() still goes out with 200.
  if (!done.mapped().released) return {503, "the host is stopping"};
  return {200, std::move(*done.mapped().envelope)};
}

std::vector<DoorCall> PageDoors::take() {
  // Drained before the inbox is emptied: a message landing in between costs one empty wake, while
  // the reverse order could lose its signal.
  wake_.drain();
  std::lock_guard lock(mutex_);
  return std::exchange(inbox_, {});
}

void PageDoors::answered(std::uint64_t seq, std::string envelope) {
  std::lock_guard lock(mutex_);
  // After close() the caller may have removed its entry; a late envelope is dropped.
  if (auto it = pending_.find(seq); it != pending_.end()) it->second.envelope = std::move(envelope);
}

bool PageDoors::release(std::uint64_t seq) {
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(seq);
    if (it == pending_.end() || !it->second.envelope) return false;
    it->second.released = true;
  }
  changed_.notify_all();
  return true;
}

void PageDoors::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

}  // namespace vellumo::testhost
