#include "shell/gtk/file_dialogs.hpp"

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>

#include "shell/gtk/owners.hpp"

namespace vellumo::shell::gtk {
namespace {

// Titled by what it does, and opened in `folder`: without one GTK's own chooser opens
// on its list of recent files, where a path typed in and confirmed with Enter is not
// opened.
GtkFileChooserNative* new_chooser(bool save, const FileFilter& filter, const std::string& proposed_name,
                                  const std::filesystem::path& folder) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(save ? "Save As" : "Open", nullptr,
                                  save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(as_chooser, TRUE);
  gtk_file_chooser_set_current_folder(as_chooser, folder.c_str());
  if (!filter.extensions.empty()) {
    GtkFileFilter* files = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(files, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(files, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(as_chooser, files);
  }
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
    if (!proposed_name.empty()) gtk_file_chooser_set_current_name(as_chooser, proposed_name.c_str());
  }
  return chooser;
}

std::expected<std::optional<std::filesystem::path>, std::string> chosen(GtkFileChooserNative* chooser, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::optional<std::filesystem::path>{};
  GCharPtr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
  if (!file) return std::unexpected(std::string("the chosen file is not on this computer's file system"));
  return std::optional<std::filesystem::path>(file.get());
}

}  // namespace

// Waits on a worker thread for a dialog that runs on the main thread.
struct FileDialogs::Pending {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::expected<std::optional<std::filesystem::path>, std::string>> answer;

  void settle(std::expected<std::optional<std::filesystem::path>, std::string> a) {
    std::lock_guard lock(mutex);
    if (!answer) answer.emplace(std::move(a));
    answered.notify_all();
  }
};

// A chooser on screen and the caller waiting for it.
struct FileDialogs::OpenDialog {
  FileDialogs* owner;
  GObjectPtr<GtkFileChooserNative> chooser;
  std::shared_ptr<Pending> pending;
  SignalConnection response;
};

namespace {

using Pending = FileDialogs::Pending;
using OpenDialog = FileDialogs::OpenDialog;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  auto answer = chosen(GTK_FILE_CHOOSER_NATIVE(dialog), response);
  open->owner->remember(answer);
  open->pending->settle(std::move(answer));
  open->owner->forget(open);  // `open` is gone after this
}

}  // namespace

std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      // Glob specials stay literal inside brackets.
      if (c == '*' || c == '?' || c == '[' || c == ']') {
        pattern += '[';
        pattern += c;
        pattern += ']';
      } else {
        pattern += c;
      }
      continue;
    }
    const char lower = static_cast<char>(c | 0x20);
    pattern += '[';
    pattern += lower;
    pattern += static_cast<char>(lower - 'a' + 'A');
    pattern += ']';
  }
  return pattern;
}

FileDialogs::FileDialogs(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}

FileDialogs::~FileDialogs() { close_all(); }

void FileDialogs::close_all() {
  std::vector<std::shared_ptr<Pending>> settle;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& w : waiting_) {
      if (auto pending = w.lock()) settle.push_back(std::move(pending));
    }
    waiting_.clear();
  }
  for (auto& pending : settle) pending->settle(std::optional<std::filesystem::path>{});
  for (auto& open : open_) {
    open->response.disconnect();
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(open->chooser.get()));
  }
  open_.clear();
}

void FileDialogs::cancel_questions() {
  // The question is a dialog of its own, run in a nested loop (gtk_dialog_run) and
  // made transient for the chooser's window; "Cancel" ends that loop and leaves the
  // chooser as it was.
  std::vector<GObjectPtr<GtkWidget>> questions;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* t = toplevels; t; t = t->next) {
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(t->data));
    if (GTK_IS_DIALOG(t->data) && parent && GTK_IS_FILE_CHOOSER_DIALOG(parent)) {
      questions.emplace_back(GTK_WIDGET(g_object_ref(t->data)));
    }
  }
  g_list_free(toplevels);
  for (const auto& question : questions) gtk_dialog_response(GTK_DIALOG(question.get()), GTK_RESPONSE_CANCEL);
}

std::filesystem::path FileDialogs::starting_folder() const {
  std::error_code ec;
  if (!last_folder_.empty() && std::filesystem::is_directory(last_folder_, ec)) return last_folder_;
  return g_get_home_dir();
}

void FileDialogs::remember(const Answer& answer) {
  if (answer && *answer) last_folder_ = (*answer)->parent_path();
}

void FileDialogs::forget(OpenDialog* open) {
  std::erase_if(open_, [open](const std::unique_ptr<OpenDialog>& o) { return o.get() == open; });
}

FileDialogs::Answer FileDialogs::open_file(const FileFilter& filter) { return ask(false, filter, {}); }

FileDialogs::Answer FileDialogs::save_file(const FileFilter& filter, const std::string& proposed_name) {
  return ask(true, filter, proposed_name);
}

FileDialogs::Answer FileDialogs::ask(bool save, const FileFilter& filter, const std::string& proposed_name) {
  if (main_->is_current()) {
    // Once the loop has ended nobody can answer a chooser: it would run for ever.
    if (std::lock_guard lock(mutex_); closed_) return std::optional<std::filesystem::path>{};
    GObjectPtr<GtkFileChooserNative> chooser(new_chooser(save, filter, proposed_name, starting_folder()));
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get()));
    auto answer = chosen(chooser.get(), response);
    remember(answer);
    return answer;
  }
  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::optional<std::filesystem::path>{};
    std::erase_if(waiting_, [](const std::weak_ptr<Pending>& w) { return w.expired(); });
    waiting_.push_back(pending);
  }
  // Dropped unrun when the shell stops: the guard then settles the wait.
  struct Guard {
    explicit Guard(std::shared_ptr<Pending> p) : pending(std::move(p)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (!ran) pending->settle(std::unexpected(std::string(kStoppedText)));
    }
    std::shared_ptr<Pending> pending;
    bool ran = false;
  };
  auto guard = std::make_shared<Guard>(pending);
  main_->post([this, guard, save, filter, proposed_name] {
    guard->ran = true;
    // Settled meanwhile (the loop ended before this ran): no chooser.
    if (std::lock_guard lock(guard->pending->mutex); guard->pending->answer) return;
    auto open = std::make_unique<OpenDialog>(
        OpenDialog{this, GObjectPtr<GtkFileChooserNative>(new_chooser(save, filter, proposed_name, starting_folder())),
                   guard->pending, {}});
    open->response = SignalConnection(
        open->chooser.get(), g_signal_connect(open->chooser.get(), "response", G_CALLBACK(&on_response), open.get()));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(open->chooser.get()));
    open_.push_back(std::move(open));
  });
  guard.reset();
  std::unique_lock lock(pending->mutex);
  pending->answered.wait(lock, [&] { return pending->answer.has_value(); });
  return std::move(*pending->answer);
}

}  // namespace vellumo::shell::gtk
