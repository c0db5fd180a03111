// The Windows test programs' main. GoogleTest keeps per-thread state (a SCOPED_TRACE's
// traces, the reporter of a failure or a skip) and on Windows gives every thread that
// has some a thread of its own, which waits for that thread to end. Killed in that
// wait as the program exits, it now and then crashes 32-bit Wine after every test has
// passed (a segmentation fault in 1 run of 30 or so, many running at once). So the
// tests run on a thread of their own, and the program returns only once the other
// threads, that watcher with them, have ended by themselves.
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace {

DWORD WINAPI RunTests(void* result) {
    *static_cast<int*>(result) = RUN_ALL_TESTS();
    return 0;
}

// Waits up to `timeoutMs` in all for the program's other threads to end.
void AwaitTheOtherThreads(DWORD timeoutMs) {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    std::vector<HANDLE> others;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != ::GetCurrentProcessId() ||
            entry.th32ThreadID == ::GetCurrentThreadId()) {
            continue;
        }
        if (const HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, entry.th32ThreadID)) {
            others.push_back(thread);
        }
    }
    ::CloseHandle(snapshot);
    const DWORD start = ::GetTickCount();
    for (const HANDLE thread : others) {
        const DWORD spent = ::GetTickCount() - start;
        ::WaitForSingleObject(thread, spent < timeoutMs ? timeoutMs - spent : 0);
        ::CloseHandle(thread);
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = 1;
    const HANDLE tests = ::CreateThread(nullptr, 0, RunTests, &result, 0, nullptr);
    if (tests == nullptr) {
        return RUN_ALL_TESTS();
    }
    ::WaitForSingleObject(tests, INFINITE);
    ::CloseHandle(tests);
    AwaitTheOtherThreads(10000);
    return result;
}
