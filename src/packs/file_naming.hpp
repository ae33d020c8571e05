#pragma once
// How a pack name becomes a file name, and how a free file name is found in a folder.
//
// Every name made here fits the file system: a file name is at most 255 bytes, and
// write_atomic writes "<name>.tmp" beside its target, so a name made here is kept to
// kMaxPackFileNameBytes. A stem that would not fit is cut at a character boundary,
// and a "-" left at the cut is dropped.
//
// The searches never create what they return. A candidate counts as free only when
// the system says nothing is there (ENOENT); a candidate whose status cannot be read
// for another reason counts as taken. Callers that move or create a file at the
// returned path use a rename that refuses to replace (file_moves.hpp) and search again
// when the name was taken in between.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vellumo::packs {

// The longest file name made here: the system's 255 bytes less write_atomic's ".tmp".
inline constexpr std::size_t kMaxPackFileNameBytes = 255 - 4;
// How many candidates a search looks at before it gives up.
inline constexpr int kFreeNameCandidates = 10000;

// The stem for a pack's file (never empty): letters and digits (Unicode) lower-cased
// character by character, every other run of characters one "-", no "-" at either
// end; "pack" when nothing is left; "-pack" added to a Windows device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9, any ASCII case), because pack files travel to machines
// where those names cannot be files. At most kMaxPackFileNameBytes - 5 bytes, so
// "<stem>.json" always fits.
std::string pack_file_stem(std::string_view name);

// `base` cut at a character boundary so that `base` + `suffix` is at most
// kMaxPackFileNameBytes bytes; a trailing "-" of a cut is dropped (unless nothing
// would be left). `base` unchanged when it fits.
std::string fit_file_stem(std::string_view base, std::string_view suffix);

// The file name of candidate n (1, 2, 3, ...) of a search from `base`:
// "<base>.json", then "<base>-2.json", "<base>-3.json", ... (base fitted as above).
std::string json_candidate_name(std::string_view base, int n);

// The first candidate from `base` in `folder` at which nothing exists. Fails with the
// operating-system error text when no candidate is free: the folder cannot be
// searched (not a folder, no permission), or kFreeNameCandidates were taken.
std::expected<std::filesystem::path, std::string> free_json_path(const std::filesystem::path& folder,
                                                                 std::string_view base);

// The search of create_pack_file, over the same candidates: the first one at which
// nothing exists, or the first existing one that is not among `taken` (absolute path
// texts, compared as paths) and whose pack name (read_pack_name) is exactly `name`:
// that file is to be taken over. Other existing files are skipped. Fails as above.
std::expected<std::filesystem::path, std::string> free_json_path_among(const std::filesystem::path& folder,
                                                                       std::string_view base,
                                                                       std::span<const std::string> taken,
                                                                       std::string_view name);

// The first free scratch file name for `number` (seconds): "generated-<number>.json",
// then "generated-<number>-2.json", ... Fails as free_json_path.
std::expected<std::filesystem::path, std::string> free_generated_path(const std::filesystem::path& folder,
                                                                      std::uint64_t number);

}  // namespace vellumo::packs
