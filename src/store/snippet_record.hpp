#pragma once
// The field declaration of Snippet, shared by the library file reader and the
// command-argument readers so that both take the same keys in the same order.
#include "json/reader.hpp"
#include "store/snippet.hpp"

namespace vellumo::store {

const json::Record<Snippet>& snippet_record();

}  // namespace vellumo::store
