// Reading and changing one integer key in INI text, byte-exact: the profile-style
// rules for names and numbers, every other byte of the text kept as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The value of `key` in the first section named `section` (names compared without
// regard to case), read as the platform's profile integer read does: lines end at LF,
// CRLF or a lone CR, names and values are trimmed of blanks (space, tab, vertical tab,
// form feed, Ctrl-Z), and quotes around the whole value are dropped; none when the
// key is absent.
std::optional<std::int32_t> ReadIniInt(std::string_view text, std::string_view section,
                                       std::string_view key);

// `text` with that value (inside its quotes) replaced by `value`, or the key's line
// and the section's header added, with the line end of the text's first line.
std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);

// An optional sign, then decimal digits or "0x" and hexadecimal digits, up to the
// first other character; saturates at the 32-bit limits; no digits give 0.
std::int32_t ParseProfileInt(std::string_view value);

} // namespace quarvel
