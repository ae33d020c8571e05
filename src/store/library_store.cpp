#include "store/library_store.hpp"

#include <string>
#include <utility>
#include <vector>

#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/data_file_save.hpp"
#include "store/normalize_library.hpp"
#include "store/notices.hpp"
#include "store/os_error.hpp"
#include "store/quarantine.hpp"
#include "store/read_file.hpp"
#include "store/seed_library.hpp"

namespace vellumo::store {
namespace {

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// What the library-recovered notice says after the reader's error: where the file
// went and what can bring its prompts back. The moved file could not be read, so
// copying it back as it is brings nothing back; the pack files' copies can be imported.
std::string recovery_tail(const std::filesystem::path& moved, const state::KeptPackFiles& kept) {
  std::string tail = "The file was moved to " + path_text(moved) + " and the library starts empty \u2014 ";
  if (kept.copies.empty()) {
    tail += "it can't be read as it is, so copying it back over snippets.json brings nothing back until it is mended.";
  } else {
    tail += "the prompts your pack files held are kept in " + listed(kept.copies) +
            ": import those files (Settings \u2192 Backup and import \u2192 Import\u2026 \u2192 From file\u2026) to "
            "bring them back.";
  }
  if (!kept.failures.empty())
    tail += " Couldn't keep a copy of " + listed(kept.failures) + ", so " +
            (kept.failures.size() == 1 ? "that pack file is" : "those pack files are") +
            " not written this launch: copy " + (kept.failures.size() == 1 ? "it" : "them") +
            " somewhere safe before Vellumo restarts.";
  return tail;
}

}  // namespace

std::expected<Library, std::string> load_library(const state::AppHandle& app) {
  return load_library(app, read_library_file(app));
}

std::expected<std::string, ReadError> read_library_file(const state::AppHandle& app) {
  return read_text_file(library_path(app));
}

std::expected<Library, std::string> load_library(const state::AppHandle& app, std::expected<std::string, ReadError> bytes) {
  const auto path = library_path(app);
  std::string problem;
  if (!bytes) {
    if (bytes.error().not_found) return seed_library();
    // A FIFO, a link or an oversized file is set aside like unreadable content.
    if (!bytes.error().unusable) return std::unexpected(read_failure(path, bytes.error().reason));
    problem = std::move(bytes.error().reason);
  } else {
    auto parsed = deserialize_snippet_list(skip_byte_order_mark(*bytes));
    if (parsed) {
      normalize_library(*parsed);
      return parsed;
    }
    problem = std::move(parsed.error());
  }

  auto moved = quarantine_file(path, app.clock());
  if (!moved) return std::unexpected(std::move(moved.error()));
  // Kept before anything can write a pack file from the empty library.
  state::KeptPackFiles kept;
  if (const auto& keep = app.state().keep_pack_files_on_recovery) kept = keep(app);
  const std::string tail = recovery_tail(*moved, kept);
  // The log line leaves out the reader's error: it can quote a prompt's text.
  push_notice(app, "library-recovered", "Your prompt library couldn't be read (" + problem + "). " + tail,
              "Your prompt library couldn't be read. " + tail);

  Library empty;
  if (auto saved = save_library(app, empty); !saved) return std::unexpected(std::move(saved.error()));
  return empty;
}

std::expected<void, std::string> save_library(const state::AppHandle& app, const Library& library) {
  if (app.state().library_locked) return std::unexpected(std::string(kLibraryLockedSentence));
  if (auto written = save_data_file(library_path(app), serialize_snippet_list(library), app.clock(),
                                    app.state().library_save_failing, "the library");
      !written)
    return written;
  app.state().revision_counter.with([](std::uint64_t& revision) { ++revision; });
  return {};
}

std::uint64_t library_revision(const state::AppHandle& app) {
  return app.state().revision_counter.with([](std::uint64_t& revision) { return revision; });
}

void upsert_snippet(Library& library, Snippet snippet) {
  for (auto& s : library) {
    if (s.id == snippet.id) {
      s = std::move(snippet);
      return;
    }
  }
  library.push_back(std::move(snippet));
}

}  // namespace vellumo::store
