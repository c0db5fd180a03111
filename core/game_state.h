// The one record of all game state, the game's constants and its timer table.
// Everything here is plain data: the rules in drops.cpp and controller.cpp change it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarvel {

inline constexpr std::int32_t PlayerStartX = 110;
inline constexpr std::int32_t PlayerY = 315;
inline constexpr std::int32_t PlayerMaxX = 230;
inline constexpr std::int32_t PlayerStep = 3;
inline constexpr std::int32_t PlayerWidth = 15;
inline constexpr std::int32_t DropWidth = 20;
inline constexpr std::size_t DropSlots = 100;
inline constexpr std::int32_t HitLine = 310;
inline constexpr std::int32_t LeaveLine = 320;
inline constexpr int SpawnRange = 220;
inline constexpr int SpeedRange = 6;
inline constexpr std::int32_t FrameCount = 3;

// Virtual-key codes of the three keys the game knows.
inline constexpr int KeySpace = 32;
inline constexpr int KeyLeft = 37;
inline constexpr int KeyRight = 39;

enum TimerId : int {
    FrameTimer = 0,
    FallTimer = 1,
    SpawnTimer = 2,
    LeftTimer = 3,
    RightTimer = 4,
    ClockTimer = 5,
    RenderTimer = 6,
    BlinkTimer = 7,
};

inline constexpr int TimerCount = 8;

// The window timers' floor: a period below it runs at it.
inline constexpr int TimerFloorMs = 10;

// Requested periods in milliseconds, indexed by TimerId. The window timers raise
// anything below TimerFloorMs to it; the rules always ask for these values.
inline constexpr std::array<int, TimerCount> TimerPeriodMs = {
    100,  // FrameTimer
    10,   // FallTimer
    200,  // SpawnTimer
    1,    // LeftTimer
    1,    // RightTimer
    1000, // ClockTimer
    1,    // RenderTimer
    1000, // BlinkTimer
};

struct Drop {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t speed = 0;
    std::uint8_t active = 0;
};

using DropTable = std::array<Drop, DropSlots>;

struct GameState {
    std::int32_t playerX = PlayerStartX;
    std::int32_t frame = 0;
    std::uint8_t leftHeld = 0;
    std::uint8_t rightHeld = 0;
    std::uint8_t running = 0;
    std::uint8_t paused = 0;
    std::uint8_t dead = 0;
    std::int32_t score = 0;
    std::int32_t seconds = 0;
    std::int32_t best = 0;
    std::uint8_t blinkShow = 1;
    DropTable drops{};
};

// The four phases that running, paused and dead describe together.
enum class Phase { Idle, Playing, Paused, Over };

// The phase of a state that keeps the invariants (paused only while running,
// never dead and running together).
constexpr Phase PhaseOf(const GameState& state) {
    if (state.running) {
        return state.paused ? Phase::Paused : Phase::Playing;
    }
    return state.dead ? Phase::Over : Phase::Idle;
}

} // namespace quarvel
