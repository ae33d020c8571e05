#pragma once
// One running instance per user. A later launch hands its working folder and
// arguments to the running process and ends; the running process then shows the
// manager, unless one of the arguments is exactly "--hidden" (the autostart entry's
// argument: starting at login while already running changes nothing visible).
//
// The message between the two processes: the working folder and the arguments
// (program path first), joined with "|". The receiver splits at every "|", so an
// argument that itself holds "|" arrives as two arguments.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_handle.hpp"

namespace vellumo::app {

inline constexpr std::string_view kHiddenArgument = "--hidden";

// True when an argument equals "--hidden" byte for byte (other letter case, or
// anything appended such as "--hidden=1", does not count).
bool has_hidden_argument(std::span<const std::string> args);

struct InstanceMessage {
  std::string working_folder;
  std::vector<std::string> args;
  friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;
};

std::string encode_instance_message(std::string_view working_folder, std::span<const std::string> args);
InstanceMessage decode_instance_message(std::string_view message);

// Main thread: a later launch forwarded itself. The working folder is not used.
void on_second_instance(const state::AppHandle& app, std::span<const std::string> args, std::string_view working_folder);

}  // namespace vellumo::app
