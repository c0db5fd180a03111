// The encodings a best-score text comes in, and the one form the INI rules read: a
// file's bytes as they are, a UTF-16 file behind its byte-order mark, and the
// browser's strings of UTF-16 code units, each unit mapped on its own so that any
// text, however ill-formed, comes back unit for unit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// Each UTF-16 code unit as UTF-8 writes a character of that number: ASCII as itself,
// any other unit, a lone surrogate too, as two or three bytes of 0x80 and up. The INI
// rules look only at ASCII, so they see the text's lines, names and values.
std::string UnitsToText(std::u16string_view units);

// The units back, for text that UnitsToText made and that was changed only in ASCII.
std::u16string TextToUnits(std::string_view text);

enum class FileEncoding { Bytes, Utf16LittleEndian, Utf16BigEndian };

struct DecodedFile {
    FileEncoding encoding = FileEncoding::Bytes;
    std::string text; // as UnitsToText gives it for a UTF-16 file
};

// A file's bytes in the INI rules' form: decoded past its mark when it starts with a
// UTF-16 byte-order mark, as they are otherwise (a UTF-8 mark is the rules' own
// affair). Nothing for a file the game cannot rewrite unit for unit: a UTF-16 file of
// an odd number of bytes, or one marked as UTF-32.
std::optional<DecodedFile> DecodeFile(std::string_view bytes);

// The bytes of `text` (DecodeFile's form) in `encoding`, with its byte-order mark.
std::string EncodeFile(FileEncoding encoding, std::string_view text);

} // namespace quarvel
