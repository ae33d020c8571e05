#include "platform/sim/sim_layouts.hpp"

namespace vellumo::platform::sim {

std::vector<LayoutHandle> SimLayouts::keyboard_layouts() {
  std::lock_guard lock(mutex_);
  std::vector<LayoutHandle> out;
  for (const auto& l : layouts_) out.push_back(l.handle);
  return out;
}

std::optional<std::string> SimLayouts::char_on_layout(LayoutHandle layout, std::uint16_t virtual_key, bool shift) {
  std::lock_guard lock(mutex_);
  auto it = chars_.find({layout, virtual_key, shift});
  if (it == chars_.end()) return std::nullopt;
  return it->second;
}

LayoutInfo SimLayouts::layout_info(LayoutHandle layout) {
  std::lock_guard lock(mutex_);
  for (const auto& l : layouts_) {
    if (l.handle == layout) return l;
  }
  return LayoutInfo{layout, std::nullopt, std::nullopt, std::nullopt};
}

void SimLayouts::add_layout(LayoutInfo info) {
  std::lock_guard lock(mutex_);
  layouts_.push_back(std::move(info));
}

void SimLayouts::set_char(LayoutHandle layout, std::uint16_t virtual_key, bool shift, std::string text) {
  std::lock_guard lock(mutex_);
  chars_[{layout, virtual_key, shift}] = std::move(text);
}

}  // namespace vellumo::platform::sim
