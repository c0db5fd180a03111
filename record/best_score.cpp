// The best score kept between runs, read and written through the platform's file
// store with the profile-style rules of ini_text.
#include "record/best_score.h"

#include <string>

#include "record/file_store.h"
#include "record/ini_text.h"

namespace quarvel {
namespace {

constexpr std::string_view Section = "RankScore";
constexpr std::string_view Key = "Score";

} // namespace

std::int32_t BestInText(std::string_view text) {
    return text.size() > MaxScoreFileBytes ? 0 : ReadIniInt(text, Section, Key);
}

std::optional<std::string> TextWithBest(std::string_view text, std::int32_t value) {
    if (text.size() > MaxScoreFileBytes) {
        return std::nullopt;
    }
    std::string changed = WithIniValue(text, Section, Key, std::to_string(value));
    // An unchanged value is not rewritten, and a text is never made too large to be read.
    if (changed == text || changed.size() > MaxScoreFileBytes) {
        return std::nullopt;
    }
    return changed;
}

std::int32_t LoadBest(const std::filesystem::path& file) {
    const StoredFile stored = ReadStoredFile(file);
    return stored.state == FileState::Regular ? BestInText(stored.text) : 0;
}

void SaveBest(const std::filesystem::path& file, std::int32_t value) {
    const StoredFile stored = ReadStoredFile(file);
    if (stored.state == FileState::Unusable ||
        (stored.state == FileState::Regular && !stored.writable)) {
        return;
    }
    if (const std::optional<std::string> text = TextWithBest(stored.text, value)) {
        ReplaceStoredFile(file, stored, *text);
    }
}

} // namespace quarvel
