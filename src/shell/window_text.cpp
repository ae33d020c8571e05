/*
 * Builds the message for an unknown window label, quoting it unescaped.
 */
#include "shell/shell.hpp"

namespace vellumo::shell {

std::string window_not_found_text(std::string_view label) {
  return "there is no window labelled \"" + std::string(label) + "\"";
}

}  // namespace vellumo::shell
