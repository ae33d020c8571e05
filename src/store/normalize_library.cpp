/*
 * Fills empty fields in place, so a second run over the same library finds nothing left to change.
 */
#include "store/normalize_library.hpp"

#include "text/case.hpp"

namespace vellumo::store {

void normalize_library(Library& library) {
  for (auto& s : library) {
    if (s.tags.empty() && !s.category.empty()) s.tags.push_back(text::to_lower(s.category));
    if (s.pack.empty()) s.pack = s.id.starts_with("starter-") ? "Starter" : "My prompts";
  }
}

}  // namespace vellumo::store
