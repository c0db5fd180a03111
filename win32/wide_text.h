// The shared texts are UTF-8; the window functions take UTF-16, the same characters
// on every Windows whatever its code page.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// Bytes that are not UTF-8 become U+FFFD; never throws.
std::wstring Widen(std::string_view utf8);

} // namespace quarvel
