#pragma once
// The library brought back from the pack files (store/library_restore.hpp), which the
// set-up installs as AppState::library_restorer. The files read are the registry's, in
// its order, then the other pack files at the top of the packs folder (by file name),
// whose pack is the name they carry ("Imported" when they carry none, as an import
// names it). Untouched drafts and entries that are no prompt are left out; a file that
// does not read as a pack file gives nothing and is kept by keep_what_is_missing.
#include <memory>

#include "store/library_restore.hpp"

namespace vellumo::packs {

class PackFileRestorer final : public store::LibraryRestorer {
 public:
  store::RestoredLibrary restore(const state::AppHandle& app, store::Library kept, bool seed) override;
  // Over the registry's files; a file whose copy cannot be made is held
  // (AppState::held_pack_files).
  store::KeptPackFiles keep_what_is_missing(const state::AppHandle& app, const store::Library& library) override;
};

std::shared_ptr<store::LibraryRestorer> make_pack_file_restorer();

}  // namespace vellumo::packs
