// The best score kept between runs: key "Score" in section "RankScore" of an INI file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The stored best score, or 0 when the file, the section, the key or its digits
// are missing, or the file cannot be read or is not the player's own small regular
// file (a pipe, a device, a large file, a link out of its folder). Never throws.
std::int32_t LoadBest(const std::filesystem::path& file);

// Stores the higher of `value` and the best the file holds, as decimal text, changing
// nothing else in the file, and returns it: the game's best from then on. Two games
// may share the file: one's save waits for the other's (WhileFileLocked), so neither
// lowers the best the other saved, unless something keeps their lock past
// SaveLockWait. A file holds no best when it is missing, lacks the key or is one that
// LoadBest reads as unusable.
// The file is replaced atomically at every call, also when it holds that value; an
// unusable file, or one that cannot be written, is left as it was. Never throws.
std::int32_t SaveBest(const std::filesystem::path& file, std::int32_t value);

// The same rules on the file's bytes: the best score they hold, 0 for more than
// MaxScoreFileBytes or for a file that cannot be rewritten unit for unit (DecodeFile);
// and the bytes with `value` stored, or nothing when they are to stay as they are
// (the file would grow too large, or it cannot be rewritten). A file in UTF-16 with its byte-order
// mark stays in that encoding with its mark.
std::int32_t BestInText(std::string_view bytes);
std::optional<std::string> TextWithBest(std::string_view bytes, std::int32_t value);

// The higher of `value` and the best the bytes hold, compared as numbers; `value` when
// they hold none: no key, or no best-score file (too large, not whole units).
std::int32_t HigherBest(std::string_view bytes, std::int32_t value);

// The same rules on a text of UTF-16 code units, any units at all, for a front end
// that keeps it as a string (the browser's local storage); its size is that of
// UnitsToText's form of it. Only the value's units change.
std::int32_t BestInUnits(std::u16string_view units);
std::optional<std::u16string> UnitsWithBest(std::u16string_view units, std::int32_t value);
std::int32_t HigherBestInUnits(std::u16string_view units, std::int32_t value);

} // namespace quarvel
