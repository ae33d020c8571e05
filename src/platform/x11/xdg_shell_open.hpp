#pragma once
// platform::ShellOpen on a freedesktop desktop: links and folders go to xdg-open,
// started with an argument vector (never through a shell); a folder is shown and a
// file selected through the file manager's D-Bus interface
// (org.freedesktop.FileManager1 ShowFolders / ShowItems) where one answers, else the
// folder is opened with xdg-open.
//
// The file manager is asked without waiting: open_folder and show_item return once
// the question is on its way, and the answer (or the xdg-open that stands in when none
// comes) follows on the main loop. A question not answered within `bound` of being
// asked, whether the bus is still being connected to or the file manager is silent,
// gets xdg-open then. Questions reach the file manager in the order they were asked:
// each is sent once the one before it is settled. Only where no session bus can be
// named is xdg-open started at once, its start's failure then being the error. Once
// the object is gone, nothing more is started for the questions still on their way.
//
// Threading: main thread; the answers arrive on the main loop's context.
#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <memory>

#include "platform/shell_open.hpp"
#include "platform/x11/glib_ptr.hpp"

namespace vellumo::platform::x11 {

class XdgShellOpen final : public ShellOpen {
 public:
  // A file manager that has to start first may take a moment to answer.
  static constexpr std::chrono::milliseconds kFileManagerBound{3000};

  explicit XdgShellOpen(std::chrono::milliseconds bound = kFileManagerBound);
  ~XdgShellOpen() override;
  XdgShellOpen(const XdgShellOpen&) = delete;
  XdgShellOpen& operator=(const XdgShellOpen&) = delete;

  std::expected<void, int> shell_open(std::string_view url) override;
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;
  std::expected<void, std::string> show_item(const std::filesystem::path& file) override;

  // Questions to the file manager not settled yet (answered, or handed to xdg-open).
  std::size_t in_flight() const;

  struct Request;
  struct Queue;

 private:
  // Queues the question; false when it cannot be asked at all (no session bus named).
  bool ask_file_manager(const char* method, const std::filesystem::path& path, std::filesystem::path fallback);

  std::chrono::milliseconds bound_;
  std::shared_ptr<Queue> queue_;
};

}  // namespace vellumo::platform::x11
