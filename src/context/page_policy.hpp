#pragma once
// The content-security policies of the pages. Every fetch stays on the page's own
// origin, except images, which may also be data URLs, and styles, which may be inline
// (style attributes for pop-ups, the style element toast messages insert). Scripts run
// only from the app's own files whose hashes the build recorded; no plugins, no form
// submission, no base URL elsewhere. Page-to-native calls go through the web view's
// script message handler, which a policy does not govern, so `connect-src` names no
// IPC origin.
#include <span>
#include <string>
#include <string_view>

namespace vellumo::context {

// The packaged pages' policy before the script hashes are appended.
inline constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; form-action 'none'";

// The policy while the pages come from the development server: inline scripts for its
// module loader, and its live-reload socket and HTTP server as connection targets.
inline constexpr std::string_view kDevPagePolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self' ws://localhost:5173 http://localhost:5173; object-src 'none'; "
    "base-uri 'self'; form-action 'none'";

// The address of the development server.
inline constexpr std::string_view kDevServerUrl = "http://localhost:5173";

// The packaged policy with `script_hashes` appended as further `script-src` sources.
// `style-src` never receives a hash: one hash there would switch off its
// 'unsafe-inline', and the pages rely on inline styles.
std::string page_policy(std::span<const std::string_view> script_hashes);

}  // namespace vellumo::context
