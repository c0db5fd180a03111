// What the start-up probes print at their first paint: the monotonic clock in
// seconds, to the nanosecond; then they end at once.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

[[noreturn]] inline void PrintClockAndExit() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
    std::fflush(stdout);
    std::_Exit(0);
}
