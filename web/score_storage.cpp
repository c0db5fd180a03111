// Local storage holds strings; the INI text goes in and out as UTF-8. Reading and
// writing throw in the page when the storage is disabled or full: both are caught
// there and read as "nothing stored" or "not written".
#include "web/score_storage.h"

#include <cstdlib>
#include <emscripten.h>
#include <optional>
#include <string>

#include "record/best_score.h"

namespace quarvel {
namespace {

// clang-format off
// The stored text as a malloc'ed UTF-8 string, or null when there is none.
EM_JS(char*, ReadStorageItem, (const char* key), {
    try {
        const text = window.localStorage.getItem(UTF8ToString(key));
        if (text == null) {
            return 0;
        }
        const size = lengthBytesUTF8(text) + 1;
        const copy = _malloc(size);
        if (copy) {
            stringToUTF8(text, copy, size);
        }
        return copy;
    } catch (error) {
        return 0;
    }
});

EM_JS(bool, WriteStorageItem, (const char* key, const char* text), {
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(text));
        return true;
    } catch (error) {
        return false;
    }
});
// clang-format on

std::optional<std::string> StoredText() {
    char* text = ReadStorageItem(ScoreStorageKey);
    if (text == nullptr) {
        return std::nullopt;
    }
    std::string copy(text);
    std::free(text);
    return copy;
}

} // namespace

std::int32_t LoadStoredBest() {
    const std::optional<std::string> text = StoredText();
    return text ? BestInText(*text) : 0;
}

void SaveStoredBest(std::int32_t value) {
    // Text far larger than a best-score file is not the game's and stays as it is.
    if (const std::optional<std::string> text =
            TextWithBest(StoredText().value_or(std::string()), value)) {
        WriteStorageItem(ScoreStorageKey, text->c_str());
    }
}

} // namespace quarvel
