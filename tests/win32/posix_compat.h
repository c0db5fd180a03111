// mkdtemp, which the shared tests' temporary folders use and the Windows C library
// lacks; forced into the shared tests that need it when they are built for Windows.
#pragma once

#include <cerrno>
#include <cstring>
#include <direct.h>
#include <string>
#include <windows.h>

// Replaces the trailing "XXXXXX" of `pattern` and makes that folder; null on failure.
inline char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const unsigned value = (::GetCurrentProcessId() * 7919u + ::GetTickCount() + counter++);
        const std::string suffix = std::to_string(100000 + value % 900000);
        std::memcpy(pattern + length - 6, suffix.data(), 6);
        if (::_mkdir(pattern) == 0) {
            return pattern;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}
