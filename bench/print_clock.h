// What the start-up probes print at their first paint: the monotonic clock in
// seconds, to the nanosecond; then they end at once (or, kept open, stay).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

inline void PrintClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    std::fflush(stdout);
}

[[noreturn]] inline void PrintClockAndExit() {
    PrintClock();
    std::_Exit(0);
}
