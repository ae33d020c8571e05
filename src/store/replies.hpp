#pragma once
// The small records the native side hands to the pages, with their compact JSON
// forms (keys in the order given here): the reply of the prompt commands, the refusal
// of save_snippets, and the update records (their meaning is the updater's).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "json/writer.hpp"
#include "store/snippet.hpp"

namespace vellumo::store {

// {"snippets":[…],"revision":N}
struct LibraryReply {
  Library snippets;
  std::uint64_t revision = 0;
  bool operator==(const LibraryReply&) const = default;
};

// {"kind":"stale","revision":N} or {"kind":"failed","message":"…"}
struct SaveError {
  enum class Kind { stale, failed };
  Kind kind = Kind::failed;
  std::uint64_t revision = 0;  // stale: the library's current revision
  std::string message;         // failed: the save's error text
  static SaveError stale(std::uint64_t revision) { return {Kind::stale, revision, {}}; }
  static SaveError failed(std::string message) { return {Kind::failed, 0, std::move(message)}; }
  bool operator==(const SaveError&) const = default;
};

// {"version":"…","notes":"…"}
struct UpdateInfo {
  std::string version;
  std::string notes;  // empty when the release has none
  bool operator==(const UpdateInfo&) const = default;
};

// {"autoCheck":true,"available":null}
struct UpdateState {
  bool auto_check = true;
  std::optional<UpdateInfo> available;
  bool operator==(const UpdateState&) const = default;
};

void write_library_reply(json::Writer& writer, const LibraryReply& reply);
void write_save_error(json::Writer& writer, const SaveError& error);
void write_update_info(json::Writer& writer, const UpdateInfo& info);
void write_update_state(json::Writer& writer, const UpdateState& state);

std::string library_reply_json(const LibraryReply& reply);
std::string save_error_json(const SaveError& error);
std::string update_info_json(const UpdateInfo& info);
std::string update_state_json(const UpdateState& state);

}  // namespace vellumo::store
