#pragma once
// The simulated clipboard: Unicode text plus a map of registered formats, a
// sequence number that moves once per changed generation, another program that can
// hold the clipboard or copy into it, scriptable failures, and a trace of calls.
// Calls made in the wrong state (reading while closed, opening twice) are collected
// in misuse() so that a test can require there were none.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clipboard.hpp"

namespace vellumo::platform::sim {

class SimClipboard final : public Clipboard {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Clipboard
  bool open() override;
  void close() override;
  bool empty() override;
  std::optional<std::string> get_text() override;
  bool set_text(std::string_view utf8) override;
  std::optional<ClipboardFormat> register_format(std::string_view name) override;
  bool has_format(ClipboardFormat format) override;
  std::optional<Bytes> get_data(ClipboardFormat format) override;
  bool set_data(ClipboardFormat format, const Bytes& bytes) override;
  std::uint32_t sequence_number() override;
  // The primary selection holds a copy of the clipboard's text, ours until another
  // program's content replaces it there (which the simulation never does).
  bool offer_primary() override;
  std::optional<std::uint64_t> text_fetched_by(Selection selection, WindowId window, ProcessId process) override;

  // ---- scripting ----
  // The next `count` opens fail, as while another program holds the clipboard.
  void fail_opens(int count);
  // While held, every open fails.
  void set_held(bool held);
  void fail_get_text(bool fail);
  void fail_set_text(bool fail);
  // Reading or placing data of the named format fails.
  void fail_get_data(std::string_view name, bool fail);
  void fail_set_data(std::string_view name, bool fail);
  void fail_register(std::string_view name, bool fail);
  // Overrides the current sequence number (0 = unavailable); later changes count on from it.
  void set_sequence(std::uint32_t sequence);
  // Another program copies: the content is replaced (text absent = no text) and the
  // sequence number moves once. Data is given by format name.
  void external_copy(std::optional<std::string> text, std::vector<std::pair<std::string, Bytes>> formats = {});
  // The program of `window` (a process of `process`) fetches the text from the
  // selection, as a paste does: counted while the selection's content is ours
  // (written by this process and not copied over since).
  void hand_out(Selection selection, WindowId window, ProcessId process);
  // A primary selection fails to be taken from now on (or again succeeds).
  void fail_offer_primary(bool fail);
  // Called after every primitive call with its trace entry, without any lock held:
  // lets a test change the clipboard between two reads of the code under test.
  void set_after_call(std::function<void(std::string_view call)> hook);

  // ---- inspection ----
  std::optional<std::string> text() const;
  // The primary selection's text while it holds ours.
  std::optional<std::string> primary_text() const;
  std::optional<Bytes> data(std::string_view name) const;
  bool has(std::string_view name) const;
  bool is_open() const;
  // "open", "open refused", "close", "empty", "get_text", "set_text",
  // "register <name>", "has <name>", "get_data <name>", "set_data <name>",
  // "sequence"; a failing call adds " failed". Never the text itself.
  std::vector<std::string> calls() const;
  void clear_calls();
  std::vector<std::string> misuse() const;
  int open_attempts() const;

 private:
  std::string name_of(ClipboardFormat format) const;  // caller holds the lock
  void record(std::string entry);                     // caller holds the lock
  void after(const std::string& entry);               // no lock held

  mutable std::mutex mutex_;
  std::optional<std::string> text_;
  std::map<ClipboardFormat, Bytes> data_;
  std::map<std::string, ClipboardFormat, std::less<>> formats_;
  ClipboardFormat next_format_ = 0xC000;
  std::uint32_t sequence_ = 1;
  bool owned_ = false;
  std::optional<std::string> primary_;  // set while the primary selection holds ours
  bool fail_offer_primary_ = false;
  struct Fetch {
    Selection selection;
    WindowId window;
    ProcessId process;
  };
  std::vector<Fetch> fetches_;
  bool open_ = false;
  bool changed_while_open_ = false;
  bool held_ = false;
  int failing_opens_ = 0;
  int open_attempts_ = 0;
  bool fail_get_text_ = false;
  bool fail_set_text_ = false;
  std::set<std::string, std::less<>> fail_get_data_;
  std::set<std::string, std::less<>> fail_set_data_;
  std::set<std::string, std::less<>> fail_register_;
  std::vector<std::string> calls_;
  std::vector<std::string> misuse_;
  std::function<void(std::string_view)> after_call_;
};

}  // namespace vellumo::platform::sim
