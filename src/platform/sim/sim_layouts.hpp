#pragma once
// Simulated keyboard layouts: installed layouts in order, their names, and the
// text each key gives with AltGr (and Shift) held.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/layouts.hpp"

namespace vellumo::platform::sim {

class SimLayouts final : public Layouts {
 public:
  std::vector<LayoutHandle> keyboard_layouts() override;
  std::optional<std::string> char_on_layout(LayoutHandle layout, std::uint16_t virtual_key, bool shift) override;
  LayoutInfo layout_info(LayoutHandle layout) override;

  // Appends an installed layout (the handle is info.handle).
  void add_layout(LayoutInfo info);
  // What the key types with AltGr (and Shift when `shift`); keys not set type nothing.
  void set_char(LayoutHandle layout, std::uint16_t virtual_key, bool shift, std::string text);

 private:
  mutable std::mutex mutex_;
  std::vector<LayoutInfo> layouts_;
  std::map<std::tuple<LayoutHandle, std::uint16_t, bool>, std::string> chars_;
};

}  // namespace vellumo::platform::sim
