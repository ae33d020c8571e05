#pragma once
// Start-up builds the application context on a thread of its own with an 8 MiB stack
// and waits for it; nothing else runs meanwhile. The caller turns an error into the end
// of the process (exit code 101 when the creation itself failed).
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "context/app_context.hpp"

namespace vellumo::context {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Errors: "unable to create thread with 8MiB stack: <reason>" when the thread cannot
// be started; "the application context failed during its creation" when building the
// record threw.
std::expected<AppContext, std::string> create_context_on_own_thread(const EmbeddedAssets& assets);

// Runs `job` on a new joinable thread with the given stack size and name and waits for
// it. An exception escaping `job` is caught on that thread and reported as
// `failure_text`; the thread error names the stack size in MiB.
std::expected<void, std::string> run_on_own_thread(std::size_t stack_bytes, const char* name,
                                                   const std::function<void()>& job, const std::string& failure_text);

}  // namespace vellumo::context
