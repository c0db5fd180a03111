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

std::int32_t LoadBest(const std::filesystem::path& file) {
    const StoredFile stored = ReadStoredFile(file);
    return stored.state == FileState::Regular ? ReadIniInt(stored.text, Section, Key) : 0;
}

void SaveBest(const std::filesystem::path& file, std::int32_t value) {
    const StoredFile stored = ReadStoredFile(file);
    if (stored.state == FileState::Unusable ||
        (stored.state == FileState::Regular && !stored.writable)) {
        return;
    }
    const std::string text = WithIniValue(stored.text, Section, Key, std::to_string(value));
    // An unchanged value is not rewritten, and a file is never made too large to be read.
    if ((stored.state == FileState::Regular && text == stored.text) ||
        text.size() > MaxScoreFileBytes) {
        return;
    }
    ReplaceStoredFile(file, stored, text);
}

} // namespace quarvel
