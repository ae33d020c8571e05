#pragma once
// How a copy started by an update tells the copy that installed it that its start
// is done: its windows made and its hotkey registered, not only its single-instance
// lock taken. The installing copy starts it with one end of a connected socket pair,
// its descriptor number in kStartReportVariable, and ends only once one byte has come through; a new copy
// that ends before that, or never sends it, is a failed start, and the old
// executable is put back.
//
// Threading: from_environment on the main thread before any other thread runs (it
// changes the environment); tell from any thread.
#include <string_view>

#include "platform/unique_fd.hpp"

namespace vellumo::update {

// The environment variable holding the descriptor's number.
inline constexpr std::string_view kStartReportVariable = "VELLUMO_UPDATE_STARTED_FD";

class StartReport {
 public:
  // The channel this process was started with, if any. The variable is removed and the
  // descriptor kept from the programs this process starts, so none of them can tell in
  // its place or hold the channel open.
  static StartReport from_environment();

  // Says that the start is done; only the first call sends. Nothing without a channel.
  void tell();

 private:
  platform::UniqueFd channel_;
};

}  // namespace vellumo::update
