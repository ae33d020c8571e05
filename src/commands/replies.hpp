#pragma once
// Answers of the page commands. A body's success is a JSON value (null for commands
// without a result); its failure is the user's sentence as a JSON string, handed to
// the page unchanged, except save_snippets, whose refusal is the SaveError object.
// The shell writes either as compact JSON.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "shell/command.hpp"
#include "store/config.hpp"
#include "store/replies.hpp"

namespace vellumo::commands {

using CommandResult = shell::CommandResult;

inline CommandResult reply_null() { return json::Value(nullptr); }
inline CommandResult reply_value(json::Value value) { return value; }
inline CommandResult refuse(std::string sentence) { return std::unexpected(json::Value(std::move(sentence))); }

// A record the store already wrote as compact JSON (LibraryReply, Config, the pack
// list, a notice list). The writers only produce valid JSON; should that ever break,
// the page gets a refusal instead of a broken value.
CommandResult reply_json_text(std::string_view compact_json);

// save_snippets' refusal: {"kind":"stale","revision":N} or {"kind":"failed","message":…}.
CommandResult refuse_save_error(const store::SaveError& error);

// The pack registry as the pack commands answer it (its paths already absolute), or
// the sentence.
CommandResult reply_pack_registry(const std::expected<std::vector<store::PackMeta>, std::string>& reply);

// A LibraryReply ({"snippets":[…],"revision":N}), or the sentence.
CommandResult reply_library(const std::expected<store::LibraryReply, std::string>& reply);

// Null on success, the sentence on failure.
CommandResult reply_done(const std::expected<void, std::string>& done);

}  // namespace vellumo::commands
