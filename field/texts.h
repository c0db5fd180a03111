// Every text the game shows, in UTF-8; front ends convert them to what their
// platform draws with.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/game_state.h"
#include "field/layout.h"

namespace quarvel {

inline constexpr std::string_view WindowTitle = "Quarvel";
inline constexpr std::string_view PauseText = "PAUSE";
inline constexpr std::string_view NoticeCaption = "알림";
inline constexpr std::string_view NoticeText = "죽었습니다. Space bar를 누르시면 재시작 합니다.";

// The status parts' texts as printf formats, each taking one int.
inline constexpr std::array<const char*, StatusPartCount> StatusFormats = {
    "최고점수: %d ", // best score; the trailing space is part of the text
    "점수: %d",      // score
    "시간: %d 초",   // seconds played
};

// The three texts for the state: best score, score and seconds.
std::array<std::string, StatusPartCount> StatusTexts(const GameState& state);

} // namespace quarvel
