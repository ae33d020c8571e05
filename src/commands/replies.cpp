/*
 * Turns store and command results into the answer type the page receives. Successes with a payload
 * arrive as compact JSON text and pass through reply_json_text, which parses them into a value;
 * failures become an error holding a sentence or, for a save, an object.
 */
#include "commands/replies.hpp"

#include "json/reader.hpp"
#include "platform/log.hpp"

namespace vellumo::commands {
namespace {

constexpr std::string_view kUnencodableText = "the command's answer couldn't be encoded";

}  // namespace

CommandResult reply_json_text(std::string_view compact_json) {
  auto value = json::parse(compact_json);
  if (!value) {
    // The reader's message could quote the reply (prompt text): log only that it happened.
    platform::log::error("vellumo_lib::commands", "a command's answer was not valid JSON");
    return refuse(std::string(kUnencodableText));
  }
  return std::move(*value);
}

// Exactly one of revision and message is sent: at revision 7 a stale refusal is
// {"kind":"stale","revision":7} and error.message is dropped, so a reader must look at kind first.
CommandResult refuse_save_error(const store::SaveError& error) {
  json::Object o;
  if (error.kind == store::SaveError::Kind::stale) {
    o.insert_or_assign("kind", "stale");
    o.insert_or_assign("revision", error.revision);
  } else {
    o.insert_or_assign("kind", "failed");
    o.insert_or_assign("message", error.message);
  }
  return std::unexpected(json::Value(std::move(o)));
}

CommandResult reply_pack_registry(const std::expected<std::vector<store::PackMeta>, std::string>& reply) {
  if (!reply) return refuse(reply.error());
  return reply_json_text(store::pack_registry_reply_form(*reply));
}

CommandResult reply_library(const std::expected<store::LibraryReply, std::string>& reply) {
  if (!reply) return refuse(reply.error());
  return reply_json_text(store::library_reply_json(*reply));
}

CommandResult reply_done(const std::expected<void, std::string>& done) {
  if (!done) return refuse(done.error());
  return reply_null();
}

}  // namespace vellumo::commands
