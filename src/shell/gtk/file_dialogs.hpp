#pragma once
// Native open and save dialogs through GtkFileChooserNative (the desktop portal
// where there is one, GTK's own chooser otherwise), with the caller's file-type
// filter and no parent window, titled "Open" or "Save As" and opened in the folder
// of the file chosen last in this run (the home folder before any). Called from a
// worker thread, a dialog is opened on the main thread and the caller waits for its
// answer; on the main thread it runs to its end in a nested loop.
//
// When the main loop ends, close_all() settles every waiting caller as if the user
// had cancelled and takes the open choosers down: a chooser cannot be answered once
// the loop has stopped, and the threads waiting for one are joined before the
// program ends. A dialog asked for after that is cancelled at once, on any thread.
//
// A question a chooser asks in a loop of its own (the save chooser's "Replace the
// file?") holds the main loop's end back until it is answered, so the shell calls
// cancel_questions() as soon as it is asked to end.
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/dialogs.hpp"
#include "shell/gtk/main_thread.hpp"

namespace vellumo::shell::gtk {

class FileDialogs final : public Dialogs {
 public:
  explicit FileDialogs(std::shared_ptr<MainThread> main);
  // Main thread. Closes whatever close_all() has not.
  ~FileDialogs() override;

  std::expected<std::optional<std::filesystem::path>, std::string> open_file(const FileFilter& filter) override;
  std::expected<std::optional<std::filesystem::path>, std::string> save_file(const FileFilter& filter,
                                                                             const std::string& proposed_name) override;

  // Main thread, once the main loop has ended: every waiting caller gets "cancelled"
  // (no file), the open choosers are hidden and let go, and later calls are cancelled
  // at once.
  void close_all();

  // Main thread: the questions the choosers are asking in loops of their own are
  // answered "Cancel", so those loops end; the choosers stay open until close_all().
  static void cancel_questions();

  struct Pending;
  struct OpenDialog;
  using Answer = std::expected<std::optional<std::filesystem::path>, std::string>;
  // Main thread: a chooser answered; the folder of a file chosen is where the next
  // chooser opens.
  void remember(const Answer& answer);
  // Main thread: the chooser answered; it is let go.
  void forget(OpenDialog* open);

 private:
  Answer ask(bool save, const FileFilter& filter, const std::string& proposed_name);
  // Main thread: the folder of the file chosen last while it still is one, else the
  // home folder.
  std::filesystem::path starting_folder() const;

  std::shared_ptr<MainThread> main_;
  std::mutex mutex_;
  bool closed_ = false;                         // under mutex_
  std::vector<std::weak_ptr<Pending>> waiting_;  // under mutex_
  // The choosers on screen; main thread only.
  std::vector<std::unique_ptr<OpenDialog>> open_;
  std::filesystem::path last_folder_;  // main thread only

};

// The glob that matches one extension in any letter case: "json" -> "*.[jJ][sS][oO][nN]".
std::string extension_pattern(std::string_view extension);

}  // namespace vellumo::shell::gtk
