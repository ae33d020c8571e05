/*
 * Splices the script hashes into the fixed text of the packaged pages' policy.
 */
#include "context/page_policy.hpp"

namespace vellumo::context {

std::string page_policy(std::span<const std::string_view> script_hashes) {
  constexpr std::string_view kScriptSrc = "script-src 'self'";
  std::string policy(kPagePolicy);
  std::string sources;
  for (std::string_view hash : script_hashes) {
    sources += ' ';
    sources += hash;
  }
  // Lands after 'self' and before the semicolon, so the hashes stay inside script-src; with no
  // hashes the policy is unchanged.
  policy.insert(policy.find(kScriptSrc) + kScriptSrc.size(), sources);
  return policy;
}

}  // namespace vellumo::context
