#include "store/library_store.hpp"

#include <utility>

#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/normalize_library.hpp"
#include "store/notices.hpp"
#include "store/os_error.hpp"
#include "store/quarantine.hpp"
#include "store/read_file.hpp"
#include "store/seed_library.hpp"
#include "store/write_atomic.hpp"

namespace vellumo::store {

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
  const std::string tail = "The file was moved to " + path_text(*moved) +
                           " and the library starts empty \u2014 copy it back over snippets.json to recover it.";
  // The log line leaves out the reader's error: it can quote a prompt's text.
  push_notice(app, "library-recovered", "Your prompt library couldn't be read (" + problem + "). " + tail,
              "Your prompt library couldn't be read. " + tail);

  Library empty;
  if (auto saved = save_library(app, empty); !saved) return std::unexpected(std::move(saved.error()));
  return empty;
}

std::expected<void, std::string> save_library(const state::AppHandle& app, const Library& library) {
  if (app.state().library_locked) return std::unexpected(std::string(kLibraryLockedSentence));
  if (auto written = write_atomic(library_path(app), serialize_snippet_list(library), app.clock()); !written)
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
