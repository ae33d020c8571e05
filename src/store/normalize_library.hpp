#pragma once
// The defaults a loaded library receives: a prompt without tags but with an old
// `category` gets that category, lower-cased, as its only tag; a prompt without a pack
// gets "Starter" when its id begins with "starter-" (case-sensitive), "My prompts"
// otherwise. Changes nothing else and saves nothing.
#include "store/snippet.hpp"

namespace vellumo::store {

void normalize_library(Library& library);

}  // namespace vellumo::store
