// The best score kept between runs: key "Score" in section "RankScore" of an INI file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quarvel {

// The stored best score, or 0 when the file, the section, the key or its digits
// are missing, or the file cannot be read or is not the player's own small regular
// file (a pipe, a device, a large file, a link out of its folder). Never throws.
std::int32_t LoadBest(const std::filesystem::path& file);

// Stores `value` as decimal text, changing nothing else in the file. The file is
// replaced atomically; an unchanged value is not rewritten; a file that LoadBest
// reads as unusable, or that cannot be written, is left as it was. Never throws.
void SaveBest(const std::filesystem::path& file, std::int32_t value);

} // namespace quarvel
