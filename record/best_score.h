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

// Stores `value` as decimal text, changing nothing else in the file. The file is
// replaced atomically; an unchanged value is not rewritten; a file that LoadBest
// reads as unusable, or that cannot be written, is left as it was. Never throws.
void SaveBest(const std::filesystem::path& file, std::int32_t value);

// The same rules on the file's text, for a front end that keeps the text elsewhere
// (the browser's local storage): the best score the text holds, 0 for a text larger
// than MaxScoreFileBytes; and the text with `value` stored, or nothing when it is to
// stay as it is (the value is already there, or the text would grow too large).
std::int32_t BestInText(std::string_view text);
std::optional<std::string> TextWithBest(std::string_view text, std::int32_t value);

} // namespace quarvel
