#include "store/library_store.hpp"

#include <string>
#include <utility>
#include <vector>

#include "store/config_store.hpp"
#include "store/data_dir.hpp"
#include "store/data_file_save.hpp"
#include "store/library_restore.hpp"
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

std::string prompts_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " prompt" : " prompts"); }

// "3 from <file> and 2 from <file>".
std::string sources_text(const std::vector<RestoredFrom>& sources) {
  std::vector<std::string> parts;
  for (const auto& from : sources) parts.push_back(std::to_string(from.prompts) + " from " + from.file);
  return listed(parts);
}

std::size_t restored_count(const RestoredLibrary& restored) {
  std::size_t n = 0;
  for (const auto& from : restored.sources) n += from.prompts;
  return n;
}

// What the notice says of the pack files that hold what the library still lacks.
std::string kept_text(const KeptPackFiles& kept) {
  std::string text;
  if (!kept.copies.empty())
    text += " What couldn't be read of your pack files is kept in " + listed(kept.copies) +
            " (they can be opened in a text editor, or mended and imported with Settings \u2192 Backup and "
            "import \u2192 Import\u2026 \u2192 From file\u2026).";
  if (!kept.failures.empty())
    text += " Couldn't keep a copy of " + listed(kept.failures) + ", so " +
            (kept.failures.size() == 1 ? "that pack file is" : "those pack files are") +
            " not written this launch: copy " + (kept.failures.size() == 1 ? "it" : "them") +
            " somewhere safe before Vellumo restarts.";
  return text;
}

// The notice after an unreadable library was moved aside, past the reader's error:
// where the file went, what came back and from where, and what could not be read.
std::string recovery_tail(const std::filesystem::path& moved, const SalvagedLibrary& salvaged,
                          const RestoredLibrary& restored, const KeptPackFiles& kept) {
  std::string tail = "The file was moved to " + path_text(moved) + ". ";
  const std::size_t whole = salvaged.records.size();
  const std::size_t from_files = restored_count(restored);
  if (whole + from_files == 0) {
    tail += "No prompt could be read from it or from your pack files, so the library starts empty.";
  } else {
    tail += prompts_text(whole + from_files) + " came back: ";
    std::vector<std::string> parts;
    if (whole > 0) parts.push_back(std::to_string(whole) + " read whole from the moved file");
    if (from_files > 0) parts.push_back(sources_text(restored.sources));
    tail += listed(parts) + ".";
  }
  if (salvaged.cut_short) tail += " What the moved file holds from the point above on couldn't be read.";
  if (salvaged.unreadable_records > 0)
    tail += " " + std::to_string(salvaged.unreadable_records) +
            (salvaged.unreadable_records == 1 ? " record" : " records") + " in it couldn't be read as a prompt.";
  return tail + kept_text(kept);
}

// The notice after a missing snippets.json was built again from the pack files.
std::string restore_message(const RestoredLibrary& restored, const KeptPackFiles& kept) {
  return "snippets.json wasn't in the data folder, so your prompt library was built again from your pack files: " +
         sources_text(restored.sources) + "." + kept_text(kept);
}

// snippets.json does not exist: the seed library, unless the pack files hold prompts
// that it lacks. Then the library they give is saved and announced, so that no pass
// over the pack files rewrites them from a library without their prompts.
std::expected<Library, std::string> restore_missing(const state::AppHandle& app) {
  const auto& restorer = app.state().library_restorer;
  // While the library is locked for the launch a restore could not be saved: the
  // library waits in the old folder, and the seed library shows meanwhile.
  if (!restorer || app.state().library_locked) return seed_library();
  RestoredLibrary restored = restorer->restore(app, {}, /*seed=*/true);
  if (restored.library == seed_library()) return seed_library();
  const KeptPackFiles kept = restorer->keep_what_is_missing(app, restored.library);
  push_notice(app, "library-recovered", restore_message(restored, kept));
  if (auto saved = save_library(app, restored.library); !saved) return std::unexpected(std::move(saved.error()));
  return std::move(restored.library);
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
  SalvagedLibrary salvaged;
  if (!bytes) {
    if (bytes.error().not_found) return restore_missing(app);
    // A FIFO, a link or an oversized file is set aside like unreadable content.
    if (!bytes.error().unusable) return std::unexpected(read_failure(path, bytes.error().reason));
    problem = std::move(bytes.error().reason);
  } else {
    const std::string_view text = skip_byte_order_mark(*bytes);
    auto parsed = deserialize_snippet_list(text);
    if (parsed) {
      normalize_library(*parsed);
      return parsed;
    }
    problem = std::move(parsed.error());
    salvaged = salvage_snippet_list(text);
    normalize_library(salvaged.records);
  }

  auto moved = quarantine_file(path, app.clock());
  if (!moved) return std::unexpected(std::move(moved.error()));
  RestoredLibrary restored{salvaged.records, {}};
  KeptPackFiles kept;
  if (const auto& restorer = app.state().library_restorer) {
    restored = restorer->restore(app, salvaged.records, /*seed=*/false);
    // Kept before anything can write a pack file from the library.
    kept = restorer->keep_what_is_missing(app, restored.library);
  }
  const std::string tail = recovery_tail(*moved, salvaged, restored, kept);
  // The log line leaves out the reader's error: it can quote a prompt's text.
  push_notice(app, "library-recovered", "Your prompt library couldn't be read (" + problem + "). " + tail,
              "Your prompt library couldn't be read. " + tail);

  if (auto saved = save_library(app, restored.library); !saved) return std::unexpected(std::move(saved.error()));
  return std::move(restored.library);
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
