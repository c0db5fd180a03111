// The best score kept between runs, read and written through the platform's file
// store with the profile-style rules of ini_text, on the text in the form of
// text_encoding.
#include "record/best_score.h"

#include <algorithm>
#include <string>

#include "record/file_store.h"
#include "record/ini_text.h"
#include "record/text_encoding.h"

namespace quarvel {
namespace {

constexpr std::string_view Section = "RankScore";
constexpr std::string_view Key = "Score";

// A file too large to be the game's is not read.
std::optional<DecodedFile> DecodedScoreFile(std::string_view bytes) {
    return bytes.size() > MaxScoreFileBytes ? std::nullopt : DecodeFile(bytes);
}

// The value of the key, when the text holds it.
std::optional<std::int32_t> HeldBest(std::string_view text) {
    return ReadIniInt(text, Section, Key);
}

// The best the bytes hold, or nothing when they are no best-score file or have none.
std::optional<std::int32_t> BestOf(std::string_view bytes) {
    const std::optional<DecodedFile> decoded = DecodedScoreFile(bytes);
    return decoded ? HeldBest(decoded->text) : std::nullopt;
}

std::optional<std::int32_t> BestOfUnits(std::u16string_view units) {
    const std::string text = UnitsToText(units);
    return text.size() > MaxScoreFileBytes ? std::nullopt : HeldBest(text);
}

std::int32_t Higher(std::optional<std::int32_t> stored, std::int32_t value) {
    return stored ? std::max(*stored, value) : value;
}

// The text with `value` stored. It is written at every save, changed or not, so
// that each save also clears what a killed one left beside the file.
std::string WithBest(std::string_view text, std::int32_t value) {
    return WithIniValue(text, Section, Key, std::to_string(value));
}

// The decoded file with `value` stored, in its own encoding; nothing when that would
// make it too large to be read.
std::optional<std::string> EncodedWithBest(const DecodedFile& decoded, std::int32_t value) {
    std::string encoded = EncodeFile(decoded.encoding, WithBest(decoded.text, value));
    return encoded.size() > MaxScoreFileBytes ? std::nullopt
                                              : std::optional<std::string>(std::move(encoded));
}

} // namespace

std::int32_t BestInText(std::string_view bytes) {
    return BestOf(bytes).value_or(0);
}

std::int32_t HigherBest(std::string_view bytes, std::int32_t value) {
    return Higher(BestOf(bytes), value);
}

std::optional<std::string> TextWithBest(std::string_view bytes, std::int32_t value) {
    const std::optional<DecodedFile> decoded = DecodedScoreFile(bytes);
    return decoded ? EncodedWithBest(*decoded, value) : std::nullopt;
}

std::int32_t BestInUnits(std::u16string_view units) {
    return BestOfUnits(units).value_or(0);
}

std::int32_t HigherBestInUnits(std::u16string_view units, std::int32_t value) {
    return Higher(BestOfUnits(units), value);
}

std::optional<std::u16string> UnitsWithBest(std::u16string_view units, std::int32_t value) {
    const std::string text = UnitsToText(units);
    if (text.size() > MaxScoreFileBytes) {
        return std::nullopt;
    }
    const std::string saved = WithBest(text, value);
    return saved.size() > MaxScoreFileBytes ? std::nullopt
                                            : std::optional<std::u16string>(TextToUnits(saved));
}

std::int32_t LoadBest(const std::filesystem::path& file) {
    const StoredFile stored = ReadStoredFile(file);
    return stored.state == FileState::Regular ? BestInText(stored.text) : 0;
}

std::int32_t SaveBest(const std::filesystem::path& file, std::int32_t value) {
    std::int32_t best = value;
    WhileFileLocked(file, [&] {
        const StoredFile stored = ReadStoredFile(file);
        if (stored.state == FileState::Unusable) {
            return;
        }
        // A missing file reads as an empty text, which holds no best.
        const std::optional<DecodedFile> decoded = DecodedScoreFile(stored.text);
        if (!decoded) {
            return;
        }
        // Another game may have saved a higher best since this one started: that one
        // is kept, and becomes this game's.
        best = Higher(HeldBest(decoded->text), value);
        if (stored.state == FileState::Regular && !stored.writable) {
            return;
        }
        if (const std::optional<std::string> text = EncodedWithBest(*decoded, best)) {
            ReplaceStoredFile(file, stored, *text);
        }
    });
    return best;
}

} // namespace quarvel
