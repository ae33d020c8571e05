/*
 * Writes each record through a function that appends to a caller's writer, so one record can be
 * nested in another, as the update info is in the update state. The text forms run the same
 * functions on a fresh compact writer.
 */
#include "store/replies.hpp"

namespace vellumo::store {
namespace {

// T is deduced from both the writer function and the record, so a mismatched pair does not
// compile.
template <class T>
std::string compact(void (*write)(json::Writer&, const T&), const T& record) {
  json::Writer w(json::Style::compact);
  write(w, record);
  return w.take();
}

}  // namespace

void write_library_reply(json::Writer& w, const LibraryReply& reply) {
  w.begin_object();
  w.key("snippets").begin_array();
  for (const auto& s : reply.snippets) write_snippet(w, s);
  w.end_array();
  w.key("revision").integer(reply.revision);
  w.end_object();
}

void write_save_error(json::Writer& w, const SaveError& error) {
  w.begin_object();
  // Only the field that belongs to the kind is written: stale(7) gives
  // {"kind":"stale","revision":7}, without a message.
  if (error.kind == SaveError::Kind::stale) {
    w.key("kind").string("stale");
    w.key("revision").integer(error.revision);
  } else {
    w.key("kind").string("failed");
    w.key("message").string(error.message);
  }
  w.end_object();
}

void write_update_info(json::Writer& w, const UpdateInfo& info) {
  w.begin_object();
  w.key("version").string(info.version);
  w.key("notes").string(info.notes);
  w.end_object();
}

void write_update_state(json::Writer& w, const UpdateState& state) {
  w.begin_object();
  w.key("autoCheck").boolean(state.auto_check);
  // The key is written in both cases and must be followed by exactly one value, the object or
  // null.
  w.key("available");
  if (state.available)
    write_update_info(w, *state.available);
  else
    w.null();
  w.end_object();
}

std::string library_reply_json(const LibraryReply& reply) { return compact(&write_library_reply, reply); }
std::string save_error_json(const SaveError& error) { return compact(&write_save_error, error); }
std::string update_info_json(const UpdateInfo& info) { return compact(&write_update_info, info); }
std::string update_state_json(const UpdateState& state) { return compact(&write_update_state, state); }

}  // namespace vellumo::store
