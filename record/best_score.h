// The best score kept between runs: key "Score" in section "RankScore" of an INI file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quarvel {

// The stored best score, or 0 when the file, the section, the key or its digits
// are missing or the file cannot be read. Never throws.
std::int32_t LoadBest(const std::filesystem::path& file);

// Stores `value` as decimal text, changing nothing else in the file. The file is
// replaced atomically; when it cannot be written it is left as it was. Never throws.
void SaveBest(const std::filesystem::path& file, std::int32_t value);

} // namespace quarvel
