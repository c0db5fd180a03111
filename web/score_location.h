// The best score kept in the page's local storage: the text of Score.ini under one
// key, read and changed by the record's INI rules, so that it reads as on the desktop.
#pragma once

#include <cstdint>

namespace quarvel {

// The local-storage key that holds the text.
inline constexpr const char* ScoreStorageKey = "Quarvel/Score.ini";

// The stored best score; 0 when nothing is stored or the storage cannot be read.
std::int32_t LoadStoredBest();

// Stores `value`, changing nothing else in the text, unit for unit. A full or
// disabled storage keeps what it had, the game plays on, and the next save tries
// again.
void SaveStoredBest(std::int32_t value);

} // namespace quarvel
