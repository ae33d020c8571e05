#pragma once
// The seed pack files, embedded at build time (generated seed_pack_texts.cpp).
#include <string_view>

namespace vellumo::store {

extern const std::string_view kStarterPackText;
extern const std::string_view kClaudeCodePackText;

}  // namespace vellumo::store
