#pragma once
// Bringing the library back from the pack files. The pack files are exports of the
// library, so when snippets.json is missing or cannot be read they hold the only other
// copy of the user's prompts, and the next pass over them would rewrite them from a
// library that lacks those prompts. load_library asks the restorer that the set-up
// installs (AppState::library_restorer; the pack code implements it) for the library
// that the pack files give, and saves it before any pass can run.
#include <cstddef>
#include <string>
#include <vector>

#include "state/app_handle.hpp"
#include "store/snippet.hpp"

namespace vellumo::store {

// One pack file whose prompts came back: its path as text and how many.
struct RestoredFrom {
  std::string file;
  std::size_t prompts = 0;
};

// The library the pack files give on top of the records kept, and where its new
// prompts came from.
struct RestoredLibrary {
  Library library;
  std::vector<RestoredFrom> sources;
};

// What was done about the pack files that hold what the restored library lacks (a
// file that does not read as a pack file, an entry that is no prompt): the copies
// kept of them, and for each file whose copy could not be made, "<pack file> (<reason>)";
// such a file is held, never written for the rest of the launch.
struct KeptPackFiles {
  std::vector<std::string> copies;
  std::vector<std::string> failures;
};

class LibraryRestorer {
 public:
  virtual ~LibraryRestorer() = default;

  // `kept` with every prompt of the pack files that it does not hold yet appended, as
  // an import of those files adds them: new ids, each file's prompts in its order, the
  // pack named by the registry (or by the file). A prompt counts as held when a prompt
  // of `kept` in the same pack has the same title, text, tags and group; each one
  // held answers for one prompt of the files. With `seed` (snippets.json is missing),
  // the built-in packs whose files hold no prompt start as the seed library gives
  // them, and a file's prompt that is a built-in prompt of its pack takes that
  // prompt's record. Reads files only.
  virtual RestoredLibrary restore(const state::AppHandle& app, Library kept, bool seed) = 0;

  // Keeps a copy of each pack file that holds something `library` lacks (in the packs
  // folder's "deleted" folder), before anything writes the files from it.
  virtual KeptPackFiles keep_what_is_missing(const state::AppHandle& app, const Library& library) = 0;
};

}  // namespace vellumo::store
