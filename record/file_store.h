// The file-system side of the best-score file, one implementation per platform:
// reading without blocking or going where it should not, and replacing atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarvel {

// A best-score file is a few lines; a larger file is not the game's and is left alone.
inline constexpr std::size_t MaxScoreFileBytes = 64 * 1024;

enum class FileState { Regular, Missing, Unusable };

struct StoredFile {
    FileState state = FileState::Missing;
    std::string text;       // the whole file when Regular
    bool writable = false;  // Regular, and the player may replace it
    std::uint32_t mode = 0; // the permissions to keep when it is replaced
};

// Reads `file` without blocking. Anything but a regular file of the player's is
// Unusable: a pipe, a device, a folder, a file over MaxScoreFileBytes. Never throws.
StoredFile ReadStoredFile(const std::filesystem::path& file);

// Replaces the file with `text` so that at any moment it is whole, the old or the new;
// `was` is what ReadStoredFile gave. Makes the folder when it is missing. False when
// the file was left as it was. Never throws.
bool ReplaceStoredFile(const std::filesystem::path& file, const StoredFile& was,
                       std::string_view text);

} // namespace quarvel
