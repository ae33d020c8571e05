#pragma once
// One running instance per user. A later launch hands its working folder and
// arguments to the running process and ends; the running process then shows the
// manager, unless one of the arguments is exactly "--hidden" (the autostart entry's
// argument: starting at login while already running changes nothing visible).
// A launch with "--quit" never becomes the running process: it asks the running one
// to quit as the tray's Quit does, the way out on a desktop that shows no tray.
//
// The message between the two processes: the working folder and the arguments
// (program path first), joined with "|". The receiver splits at every "|", so an
// argument that itself holds "|" arrives as two arguments. The quit request is a
// message of its own, kQuitRequest, that no launch message can be: it begins with a
// zero byte, which no folder path or argument holds. So no working folder or argument
// text, "x|--quit" say, can quit the running process.
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_handle.hpp"

namespace vellumo::app {

inline constexpr std::string_view kHiddenArgument = "--hidden";
inline constexpr std::string_view kQuitArgument = "--quit";
// What `vellumo --quit` sends to the running copy.
inline constexpr std::string_view kQuitRequest{"\0quit", 5};
// What `vellumo --quit` says, and its exit status 1, when no copy runs.
inline constexpr std::string_view kNothingToQuit = "Vellumo isn't running, so there is nothing to quit";
// What it says, also with exit status 1, when the running copy took the request but
// has not ended within kQuitWait.
inline constexpr std::string_view kStillRunning = "Vellumo was asked to quit but is still running";
// How long `vellumo --quit` waits for the running copy to end (its quit takes 1.5 s
// at most), so that a launch right after it starts afresh.
inline constexpr std::chrono::milliseconds kQuitWait{5000};

// True when an argument equals "--hidden" byte for byte (other letter case, or
// anything appended such as "--hidden=1", does not count).
bool has_hidden_argument(std::span<const std::string> args);
// The same for "--quit".
bool has_quit_argument(std::span<const std::string> args);

struct InstanceMessage {
  std::string working_folder;
  std::vector<std::string> args;
  friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;
};

std::string encode_instance_message(std::string_view working_folder, std::span<const std::string> args);
InstanceMessage decode_instance_message(std::string_view message);

// Main thread: a later launch forwarded itself. The manager shows unless "--hidden";
// the working folder is not used, and no argument quits.
void on_second_instance(const state::AppHandle& app, std::span<const std::string> args, std::string_view working_folder);
// Main thread: the raw message of a later launch, as the single-instance guard delivers
// it, inside the main thread's panic edge: kQuitRequest quits (request_quit), anything
// else is decoded and handed to on_second_instance.
void on_instance_message(const state::AppHandle& app, std::string_view message);

}  // namespace vellumo::app
