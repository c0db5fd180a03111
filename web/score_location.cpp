// Local storage holds strings of UTF-16 code units, any units at all; the text goes
// in and out as those units, so that whatever the game does not change (a NUL, a
// lone surrogate) is stored again as it was. Reading and writing throw in the page
// when the storage is disabled or full: both are caught there and read as "cannot
// be read" or "not written", and what is stored stays as it was.
#include "web/score_location.h"

#include <emscripten.h>
#include <optional>
#include <string>
#include <utility>

#include "record/best_score.h"
#include "record/file_store.h"

namespace quarvel {
namespace {

constexpr int NothingStored = -1;

// clang-format off
// Copies the stored text's units into `units`, which has room for `capacity`, and
// gives their number; NothingStored when there is none; -2 when it cannot be read or
// is longer than `capacity`.
EM_JS(int, ReadStorageUnits, (const char* key, char16_t* units, int capacity), {
    try {
        const text = window.localStorage.getItem(UTF8ToString(key));
        if (text == null) {
            return -1;
        }
        if (text.length > capacity) {
            return -2;
        }
        for (let i = 0; i < text.length; ++i) {
            HEAPU16[(units >> 1) + i] = text.charCodeAt(i);
        }
        return text.length;
    } catch (error) {
        return -2;
    }
});

EM_JS(bool, WriteStorageUnits, (const char* key, const char16_t* units, int length), {
    try {
        const first = units >> 1;
        let text = "";
        for (let at = 0; at < length; at += 4096) {
            const end = first + Math.min(length, at + 4096);
            text += String.fromCharCode.apply(null, HEAPU16.subarray(first + at, end));
        }
        window.localStorage.setItem(UTF8ToString(key), text);
        return true;
    } catch (error) {
        return false;
    }
});
// clang-format on

// The stored text, empty when nothing is stored; nothing when it cannot be read or
// is too long to be the game's (each unit takes a byte or more in the record's form).
std::optional<std::u16string> StoredUnits() {
    std::u16string units(MaxScoreFileBytes, u'\0');
    const int length =
        ReadStorageUnits(ScoreStorageKey, units.data(), static_cast<int>(units.size()));
    if (length < NothingStored) {
        return std::nullopt;
    }
    units.resize(length == NothingStored ? 0 : static_cast<std::size_t>(length));
    return units;
}

std::function<void()> bestStored;

// clang-format off
EM_JS(void, AddStorageListener, (const char* key), {
    const name = UTF8ToString(key);
    // Heard only in the other tabs of the site, never in the one that stored.
    window.addEventListener("storage", function(event) {
        if (event.key === name) {
            _QuarvelBestStored();
        }
    });
});
// clang-format on

} // namespace
} // namespace quarvel

// Called by the page's storage event for the best score's key.
extern "C" EMSCRIPTEN_KEEPALIVE void QuarvelBestStored() {
    if (quarvel::bestStored) {
        quarvel::bestStored();
    }
}

namespace quarvel {

std::int32_t LoadStoredBest() {
    const std::optional<std::u16string> units = StoredUnits();
    return units ? BestInUnits(*units) : 0;
}

std::int32_t HigherStoredBest(std::int32_t best) {
    const std::optional<std::u16string> units = StoredUnits();
    return units ? HigherBestInUnits(*units, best) : best;
}

std::int32_t SaveStoredBest(std::int32_t value) {
    // A text that cannot be read, or that is not the game's, stays as it is; a failed
    // write leaves the old text, which the next save changes again.
    const std::optional<std::u16string> units = StoredUnits();
    if (!units) {
        return value;
    }
    const std::int32_t best = HigherBestInUnits(*units, value);
    if (const std::optional<std::u16string> changed = UnitsWithBest(*units, best)) {
        WriteStorageUnits(ScoreStorageKey, changed->data(), static_cast<int>(changed->size()));
    }
    return best;
}

void ListenToStoredBest(std::function<void()> onStored) {
    bestStored = std::move(onStored);
    AddStorageListener(ScoreStorageKey);
}

} // namespace quarvel
