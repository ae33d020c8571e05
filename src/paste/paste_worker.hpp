#pragma once
// The last step of a paste, on a short-lived thread of its own: after paste_snippet has
// put the text on the clipboard, hidden the popup and replied, the worker hands the
// focus back to the target window and types the paste keystroke chosen for it (Ctrl+V,
// or a terminal's own: paste_keys.hpp) into it, then Enter for auto-enter prompts.
// When it cannot, the text stays on the clipboard and the popup comes back with a
// sentence ("paste-failed", to the popup only).
//
// Timeline on the handle's clock: wait 80 ms; classify the target; hand it the focus;
// wait 80 ms; check it still has the focus; Shift, Alt and Ctrl up, then the keystroke
// (one batch); for auto-enter, 120 ms later and only when the whole batch went in, wait
// until the target's own program has fetched the text (2 s at most: past that Enter is
// left out, and a desktop notice says so), check the focus again and send Enter (down,
// up). The two focus checks keep a text that may embed the user's private clipboard
// out of whatever window took the focus meanwhile. Without Enter, the worker's end
// waits for that fetch too (2 s at most). At its end, whatever ended it, the worker
// tells the shell (paste_finished): keys typed after the pick, held meanwhile, follow
// the paste's own into the window.
//
// Threading: the worker takes no lock of the application; it only calls the desktop
// (foreground, processes, keyboard: any thread) and asks the window shell to show and
// focus the popup and to send the event, which the shell carries to the main thread.
#include <string_view>

#include "paste/paste_keys.hpp"
#include "platform/desktop.hpp"
#include "platform/window_id.hpp"
#include "state/app_handle.hpp"

namespace vellumo::paste {

// What the worker may do with a target window.
enum class PasteTarget {
  Open,        // keystrokes may be sent (also when the levels cannot be compared)
  Elevated,    // the window's process runs with more privileges than the program
  Unreadable,  // the window's process or its privilege level cannot be read
};

// "Open", "Elevated", "Unreadable": the names the log lines use.
std::string_view paste_target_name(PasteTarget target);

// The sentences the popup shows when a paste could not be sent.
inline constexpr std::string_view kElevatedPasteSentence =
    "That window runs as administrator. The prompt is on your clipboard: press Ctrl+V there to paste it yourself.";
inline constexpr std::string_view kPasteFailedSentence =
    "Couldn't paste into that window. The prompt is on your clipboard: press Ctrl+V there to paste it yourself.";

// The desktop notice of an Enter left out: its title, and its text naming the window.
inline constexpr std::string_view kEnterLeftOutTitle = "Enter was not pressed";
std::string enter_left_out_text(std::string_view window_name);

// The worker's start record. `target` is never kNoWindow when paste_snippet starts it.
struct PasteStart {
  state::AppHandle app;
  platform::WindowId target = platform::kNoWindow;
  bool auto_enter = false;
  PasteKeys keys = ctrl_v();
};

// Compares the target's privilege level with the program's own. Open when the window
// is none, the own level is unknown (every target on X11) or the window's process is
// unknown (0) or cannot be opened for another reason than a refusal (it may just have
// exited: the paste is tried anyway); Unreadable when the query was refused or the
// level could not be read; Elevated when the level is higher than the own one.
PasteTarget window_elevation(platform::Desktop& desktop, platform::WindowId window);

// The thread body. Logs under "vellumo_lib::paste" (warn), naming the window as
// "0x" and lower-case hex.
void paste_thread(const PasteStart& start);

// Brings the popup back (show, then focus; failures ignored) and sends it
// "paste-failed" with {"message": sentence}; a failed send is logged.
void notify_paste_failed(const state::AppHandle& app, std::string_view sentence);

}  // namespace vellumo::paste
