// The UTF-16 texts of Windows' calls as UTF-8, for what the Windows test programs
// print or log.
#pragma once

#include <string>
#include <windows.h>

namespace quarvel::testing {

inline std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(std::size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), size, nullptr,
                          nullptr);
    return text;
}

} // namespace quarvel::testing
