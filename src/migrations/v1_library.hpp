#pragma once
// The first version's data: its config.json is copied over when the data folder has
// none, and its library is merged after the built-in seed library when the data
// folder has no snippets.json. The old folder is never changed, so each part happens
// again at every start at which the data folder lacks the file in question.
#include "state/app_handle.hpp"
#include "store/snippet.hpp"

namespace vellumo::migrations {

// Copies and merges as above; problems are logged and the start goes on. The merged
// library is the seed library followed by the old prompts, without the old sample
// prompts and without those whose id the seed library already has (they are the
// same built-in prompts); it is saved with save_library, so the revision moves.
void merge_v1_library(const state::AppHandle& app);

// The library without the prompts whose id begins with "sample-" (case-sensitive).
store::Library drop_sample_snippets(store::Library library);

}  // namespace vellumo::migrations
