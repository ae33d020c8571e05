#pragma once
// AppState: the program's managed state, created by default construction before the
// set-up routine and kept for the whole process. Every field starts at its initial
// value; nothing here is persisted.
//
// Lock order: store_lock is the outer lock, held by the callers of the settings and
// library stores around each read-modify-write; clipboard_lock comes next. The inner locks (snapshot, target,
// revision, notices, pack file marks, held pack files, pending update, quit callers) are taken only inside it or
// without it, never the other way round, and each only for the read or write of its own field;
// CheckedMutex enforces this. Window operations that raise window events (show,
// hide, focus) are issued only after store_lock has been released, because the
// window-event handler takes store_lock on the main thread.
//
// The flags are atomic values. Swaps and the session-end writes are sequentially
// consistent; popup_seen, config_locked and library_locked are first written by the
// set-up before any other thread can read them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foreground_follow.hpp"
#include "platform/window_id.hpp"
#include "state/checked_mutex.hpp"
#include "state/clipboard_snapshot.hpp"
#include "state/notice.hpp"

namespace vellumo::update {
class UpdateService;
}
namespace vellumo::store {
class LibraryRestorer;
}

namespace vellumo::state {

class AppHandle;

// A file's identity and times as lstat gave them. While they still match, nothing
// has replaced or written the file since, provided the times were settled when they
// were taken (store/file_mark.hpp).
struct FileMark {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileMark&) const = default;
};

// A file's identity: it stays with the file through a rename.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What the pass over the pack files knows of one file that it wrote, or found holding
// what it would write: a digest of the prompts it rendered there, and the file's mark
// then. While both still match, the file needs neither rendering nor reading.
struct PackFileMark {
  std::uint64_t digest = 0;
  FileMark file;
  bool operator==(const PackFileMark&) const = default;
};

// What the popup page last read of the library and of the settings: the library's
// revision and each file's mark, taken before the read. A mark is left out when the
// file was missing, or written too recently for a later change to be sure to show.
struct PopupRead {
  std::uint64_t revision = 0;
  std::optional<FileMark> library, config;
};

struct WrittenLibrary {
  std::uint64_t revision = 0;
  std::string file;
  std::shared_ptr<const std::string> text;
};

struct AppState {
  // What the last paste wrote to the clipboard; replaced by every clipboard write of
  // paste_snippet, dropped once the clipboard no longer holds it.
  Guarded<std::optional<ClipboardSnapshot>> clipboard_snapshot{"clipboard_snapshot", LockRank::Snapshot};
  // Raised and not yet collected, in the order raised. Emptied when the manager
  // window is destroyed.
  Guarded<std::vector<state::Notice>> notices{"notices", LockRank::Notices};
  // The window that had the focus when the popup was last summoned; kNoWindow when
  // none (or one of the program's own).
  Guarded<platform::WindowId> paste_target{"paste_target", LockRank::Target, platform::kNoWindow};
  // The library revision: 0 at start, one more after every successful write of
  // snippets.json. Only save_library changes it.
  Guarded<std::uint64_t> revision_counter{"revision_counter", LockRank::Revision, 0};
  // The last reply text of get_snippets with what it was written from (the revision
  // and the bytes of snippets.json); taken and replaced inside store_lock.
  Guarded<WrittenLibrary> written_library{"written_library", LockRank::WrittenLibrary};
  // What the popup page last read (paste/popup_read.hpp); a summon tells the page
  // whether the list it holds is still the library's.
  Guarded<PopupRead> popup_read{"popup_read", LockRank::PopupRead};
  // One more at every request to show the manager; a release of the closed manager
  // only goes ahead when it is unchanged since the close.
  std::atomic<std::uint64_t> manager_generation{0};
  // Held around each read-modify-write of config.json or snippets.json once set-up
  // has finished.
  CheckedMutex store_lock{"store_lock", LockRank::Store};
  // Held around every use of the desktop's clipboard (a reading, a write), which the
  // page commands make from task threads and the paste from the main thread. Inside
  // store_lock or without it; the snapshot lock may be taken inside it. A reading
  // holds it for at most the clipboard's read deadline.
  CheckedMutex clipboard_lock{"clipboard_lock", LockRank::Clipboard};
  // Per pack file path, what the last pass over the pack files found in step there.
  Guarded<std::unordered_map<std::string, PackFileMark>> pack_file_marks{"pack_file_marks", LockRank::PackFileMarks};
  // Set once by the set-up before the first load of the library: what load_library
  // asks for the library the pack files give when snippets.json is missing or cannot
  // be read (store/library_restore.hpp). None (tests of the store alone): a missing
  // file gives the seed library and an unreadable one its whole records alone.
  std::shared_ptr<store::LibraryRestorer> library_restorer;
  // Pack files whose copy could not be kept at a restore: the pass over the pack
  // files leaves them as they are for the rest of the launch. Held by identity, so a
  // rename of their pack, which moves the file, keeps the hold.
  Guarded<std::vector<FileId>> held_pack_files{"held_pack_files", LockRank::HeldPackFiles};
  // The last save of snippets.json (config.json) failed: the next success is logged.
  std::atomic<bool> library_save_failing{false};
  std::atomic<bool> config_save_failing{false};
  // The "pack-write-failed" notice was raised in this launch (swapped to true).
  std::atomic<bool> pack_write_notice_shown{false};
  // The very first popup has been recorded in config.json (seeded by the set-up
  // from the settings, swapped to true at every summon).
  std::atomic<bool> popup_seen{false};
  // Set at most once by the set-up routine when config.json (or snippets.json) could
  // not be prepared at start; never cleared. While set, saves of that file are refused.
  std::atomic<bool> config_locked{false};
  std::atomic<bool> library_locked{false};
  // The session is ending and the manager page was asked to flush; the page's
  // quit_now then only acknowledges instead of ending the process.
  std::atomic<bool> session_ending{false};
  // The manager page answered the session-end request.
  std::atomic<bool> quit_acknowledged{false};
  // One more at every Quit that asks the manager page; "quit-requested" carries the
  // number. The page's cancel_quit of a request (an edit it could not save) records
  // the highest number called off, and the quit watchdogs of that request and of
  // earlier ones then leave the program running.
  std::atomic<std::uint64_t> quit_requests{0};
  std::atomic<std::uint64_t> quit_cancelled{0};
  // The `vellumo --quit` launch waiting on each request that came from one: (request,
  // the launch's number in SingleInstance). A request called off answers its own
  // launch only; the others wait on for their own answer or the program's end.
  Guarded<std::vector<std::pair<std::uint64_t, std::uint64_t>>> quit_callers{"quit_callers", LockRank::QuitCallers};
  // The popup stays open after a paste and when it loses the focus.
  std::atomic<bool> keep_open{false};
  // A thread is building the manager window; only the caller that swapped it from
  // false to true starts one.
  std::atomic<bool> opening_manager{false};
  // The hotkey was let go since the popup was last summoned, so a press on a focused
  // popup hides it: set when the hotkey service reports a release (from its watcher
  // thread), cleared at every summon.
  std::atomic<bool> hotkey_released{false};
  // The last window of another program that came to the front: where a kept-open
  // popup pastes. Followed from the set-up on and at every summon.
  platform::LastForeground last_foreground;
  // The registered updater with its pending-update slot; none when the build has no
  // updater settings. Set once by the set-up before any command or thread reads it.
  std::shared_ptr<update::UpdateService> updater;
};

}  // namespace vellumo::state
