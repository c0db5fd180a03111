// The file-system side of the best-score file, one implementation per platform:
// reading without blocking or going where it should not, replacing atomically, and
// keeping two copies of the game from saving at the same moment.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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
// Unusable: a pipe, a device, a folder, a file over MaxScoreFileBytes, another
// owner's file. A link is followed only to such a file in the folder that holds the
// link or below it; any other link, a dangling one too, is Unusable. Never throws.
StoredFile ReadStoredFile(const std::filesystem::path& file);

// Replaces the file with `text` so that at any moment it is whole, the old or the new;
// `was` is what ReadStoredFile gave (a link stays a link: its file is replaced). Makes
// the folder when it is missing. False when the file was left as it was, also when
// something else than `was` is there now. Never throws.
bool ReplaceStoredFile(const std::filesystem::path& file, const StoredFile& was,
                       std::string_view text);

// The longest a save waits for another copy of the game's save of the same file. A
// save, with its two flushes to the disk, takes a millisecond or so, tens on a slow
// disk, and comes at a hit, where the game stops anyway; a lock held longer is held by
// something that does not let go, and the save goes on without it.
inline constexpr std::chrono::milliseconds SaveLockWait{200};

// Runs `update`, a read of `file` and its replacement, while no other copy of the game
// updates that file, so that neither puts back what it read before the other's
// replacement. It waits for the lock at most SaveLockWait, then runs `update` anyway:
// nothing that holds the lock ever stops the game. On POSIX it makes the file's folder
// when it is missing, as the save would, to lock it.
void WhileFileLocked(const std::filesystem::path& file, const std::function<void()>& update);

#ifndef _WIN32
// Reads the umask that new files are made under. Reading it means setting it for a
// moment for every thread, so main calls this while it is the process's one thread;
// until then each save reads it itself.
void RememberUmask();
#endif

} // namespace quarvel
