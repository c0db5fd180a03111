// The best score kept in the page's local storage: the text of Score.ini under one
// key, read and changed by the record's INI rules, so that it reads as on the desktop.
#pragma once

#include <cstdint>
#include <functional>

namespace quarvel {

// The local-storage key that holds the text.
inline constexpr const char* ScoreStorageKey = "Quarvel/Score.ini";

// The stored best score; 0 when nothing is stored or the storage cannot be read.
std::int32_t LoadStoredBest();

// Stores the higher of `value` and the stored best, changing nothing else in the
// text, unit for unit, and returns it: the game's best from then on. Other tabs of the
// game share the storage, and none lowers the best another saved. A full or disabled
// storage keeps what it had, the game plays on, and the next save tries again.
std::int32_t SaveStoredBest(std::int32_t value);

// The higher of `best` and the stored best; `best` when nothing is stored or the text
// cannot be read or is not the game's.
std::int32_t HigherStoredBest(std::int32_t best);

// Calls `onStored` each time another tab of the game has stored the text.
void ListenToStoredBest(std::function<void()> onStored);

} // namespace quarvel
