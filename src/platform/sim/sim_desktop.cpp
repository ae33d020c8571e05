/*
 * Joins the separate doubles into one desktop on a shared clock, so that a paste keystroke sent
 * through the keyboard ends as a fetch counted by the clipboard. The keyboard's batch hook, set in
 * the constructor, picks the selection from the keys and the reader from the focused window, then
 * fetches at once, later on the clock or not at all. The desktop's own mutex covers its data root,
 * claimed identities, scripted error and paste delay.
 */
#include "platform/sim/sim_desktop.hpp"

#include <atomic>
#include <system_error>

#include <unistd.h>

namespace vellumo::platform::sim {

namespace {

// The selection the inserted keys paste from, as X programs take them: V pressed
// while Control is down (with Shift too, as terminals paste) pastes the clipboard;
// Insert while Shift is down pastes the primary selection, as X terminals do.
std::optional<Selection> pasted_selection(const SentBatch& batch) {
  bool control = false;
  bool shift = false;
  // Only inserted events count: Control down and V down with just one inserted pastes nothing.
  // Modifiers start as released in each batch, so one held since an earlier batch is not seen.
  for (std::size_t i = 0; i < batch.inserted; ++i) {
    const KeyEvent& key = batch.events[i];
    if (key.virtual_key == vk::kControl) control = !key.up;
    if (key.virtual_key == vk::kShift) shift = !key.up;
    if (key.up) continue;
    if (key.virtual_key == vk::kV && control) return Selection::Clipboard;
    if (key.virtual_key == vk::kInsert && shift && !control) return Selection::Primary;
  }
  return std::nullopt;
}

}  // namespace

// The clock and foreground members are declared ahead of the keyboard and toasts that receive them
// here; moving them below would hand out objects not yet constructed.
SimDesktop::SimDesktop(std::shared_ptr<SimInstanceRegistry> instances)
    : keyboard_(clock_, &foreground_), toasts_(clock_), single_instance_(std::move(instances)) {
  keyboard_.set_after_batch([this](const SentBatch& batch) {
    const std::optional<Selection> selection = pasted_selection(batch);
    if (batch.focused == kNoWindow || !selection) return;
    std::optional<std::chrono::nanoseconds> delay;
    {
      std::lock_guard lock(mutex_);
      // Read when the keys arrive, so a later set_paste_fetch does not alter a fetch already
      // scheduled.
      delay = paste_fetch_;
    }
    if (!delay) return;
    auto fetch = [this, selection = *selection, window = batch.focused] {
      // The process is looked up when the fetch runs; a window removed during the delay yields
      // process 0.
      clipboard_.hand_out(selection, window, foreground_.window_process_id(window));
    };
    if (*delay <= std::chrono::nanoseconds::zero())
      fetch();
    else
      clock_.after(*delay, fetch);
  });
}

void SimDesktop::set_paste_fetch(std::optional<std::chrono::nanoseconds> delay) {
  std::lock_guard lock(mutex_);
  paste_fetch_ = delay;
}

SimDesktop::~SimDesktop() {
  if (own_data_root_) {
    std::error_code ec;
    // With the error_code, a folder that cannot be removed does not throw out of the destructor.
    std::filesystem::remove_all(data_root_, ec);
  }
}

std::expected<void, std::string> SimDesktop::claim_app_id(std::string_view id) {
  std::lock_guard lock(mutex_);
  app_ids_.emplace_back(id);
  if (app_id_error_) return std::unexpected(*app_id_error_);
  return {};
}

std::filesystem::path SimDesktop::data_root() {
  std::lock_guard lock(mutex_);
  if (data_root_.empty()) {
    static std::atomic<unsigned> counter{0};
    auto root = std::filesystem::temp_directory_path() /
                ("vellumo-sim-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root, ec);
    data_root_ = root;
    own_data_root_ = true;
  }
  return data_root_;
}

void SimDesktop::fail_claim_app_id(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  app_id_error_ = std::move(error);
}

std::vector<std::string> SimDesktop::claimed_app_ids() const {
  std::lock_guard lock(mutex_);
  return app_ids_;
}

void SimDesktop::set_data_root(std::filesystem::path root) {
  std::lock_guard lock(mutex_);
  // A folder made by data_root is deleted with its contents when another is chosen. An empty path
  // makes the next data_root call create a fresh one.
  if (own_data_root_) {
    std::error_code ec;
    std::filesystem::remove_all(data_root_, ec);
  }
  data_root_ = std::move(root);
  own_data_root_ = false;
}

}  // namespace vellumo::platform::sim
