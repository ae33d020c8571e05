#pragma once
// Native open and save dialogs through GtkFileChooserNative (the desktop portal
// where there is one, GTK's own chooser otherwise), with the caller's file-type
// filter and no parent window. Called from a worker thread, a dialog is opened on
// the main thread and the caller waits for its answer; on the main thread it runs
// to its end in a nested loop.
#include <memory>
#include <mutex>
#include <vector>

#include "shell/dialogs.hpp"
#include "shell/gtk/main_thread.hpp"

namespace vellumo::shell::gtk {

class FileDialogs final : public Dialogs {
 public:
  explicit FileDialogs(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}
  // Main thread. A caller still waiting for an open dialog gets kStoppedText.
  ~FileDialogs() override;

  std::expected<std::optional<std::filesystem::path>, std::string> open_file(const FileFilter& filter) override;
  std::expected<std::optional<std::filesystem::path>, std::string> save_file(const FileFilter& filter,
                                                                             const std::string& proposed_name) override;

 private:
  using Answer = std::expected<std::optional<std::filesystem::path>, std::string>;
  Answer ask(bool save, const FileFilter& filter, const std::string& proposed_name);

 public:
  struct Pending;

 private:
  std::shared_ptr<MainThread> main_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<Pending>> waiting_;
};

// The glob that matches one extension in any letter case: "json" -> "*.[jJ][sS][oO][nN]".
std::string extension_pattern(std::string_view extension);

}  // namespace vellumo::shell::gtk
