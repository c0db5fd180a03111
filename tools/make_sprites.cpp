// Makes the eleven sprite bitmaps from their text sources: one character a pixel,
// '.' white, '#' black, 'r' pure red. The walking-right pictures are mirrored from
// the walking-left ones and the hit picture is standing frame 0 turned upside
// down on red, so those relations always hold.
//
// usage: make_sprites SOURCE_DIR OUTPUT_DIR
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Picture = std::vector<std::string>;

// The standard 16-colour palette: black 0, pure red 9, white 15.
constexpr std::array<std::array<std::uint8_t, 3>, 16> Palette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// Gives the index into Palette, or -1 for an unknown character. ReadPicture turns that -1 into an
// error, so Bmp can shift the result into a byte without testing it again.
int PaletteIndex(char c) {
    switch (c) {
    case '#':
        return 0;
    case 'r':
        return 9;
    case '.':
        return 15;
    default:
        return -1;
    }
}

// Rows are appended, so the caller passes an empty picture. A file that cannot be opened yields no
// rows and is reported as 0 rows. After true, the picture holds exactly `height` rows of `width`
// known characters, which the functions below rely on when they index it.
bool ReadPicture(const std::string& path, int width, int height, Picture& picture) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A line ending of CR LF would otherwise leave one extra character and fail the width
        // check.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        picture.push_back(line);
    }
    if (static_cast<int>(picture.size()) != height) {
        std::cerr << path << ": " << picture.size() << " rows, expected " << height << "\n";
        return false;
    }
    for (std::size_t row = 0; row < picture.size(); ++row) {
        if (static_cast<int>(picture[row].size()) != width) {
            std::cerr << path << ":" << row + 1 << ": expected " << width << " pixels\n";
            return false;
        }
        for (const char c : picture[row]) {
            if (PaletteIndex(c) < 0) {
                std::cerr << path << ":" << row + 1 << ": unknown pixel '" << c << "'\n";
                return false;
            }
        }
    }
    return true;
}

// Works on its own copy, so the walking-left picture it is given stays as it was. A row "#.r"
// becomes "r.#".
Picture Mirrored(Picture picture) {
    for (std::string& row : picture) {
        row.assign(row.rbegin(), row.rend());
    }
    return picture;
}

// The figure turned upside down within the rows it occupies, on pure red.
Picture UpsideDownOnRed(const Picture& standing) {
    // The first row with a black pixel. In a picture without one, `top` ends past the last row,
    // the copying loop does not run and the result is plain red.
    std::size_t top = 0;
    while (top < standing.size() && standing[top].find('#') == std::string::npos) {
        ++top;
    }
    // The last row of the picture, whether or not it has black in it: empty rows under a figure
    // would be flipped along with it. The picture must have at least one row, or this wraps.
    const std::size_t bottom = standing.size() - 1;
    Picture hit(standing.size(), std::string(standing.front().size(), 'r'));
    for (std::size_t row = top; row <= bottom; ++row) {
        // Rows swap around the middle of the occupied part: with top 3 and bottom 22, row 3 takes
        // row 22 and row 22 takes row 3. Columns keep their order, so this is a flip and not a
        // half turn.
        const std::string& from = standing[top + bottom - row];
        for (std::size_t col = 0; col < from.size(); ++col) {
            hit[row][col] = from[col] == '#' ? '#' : 'r';
        }
    }
    return hit;
}

// Low byte first, as BMP fields are stored, whatever the byte order of the machine that runs the
// tool.
void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// A bottom-up 4-bit BMP with a 16-entry palette.
std::string Bmp(const Picture& picture) {
    const auto width = static_cast<std::uint32_t>(picture.front().size());
    const auto height = static_cast<std::uint32_t>(picture.size());
    // BMP rows are padded to a multiple of four bytes: 15 pixels are 60 bits and take 8 bytes, 20
    // pixels are 80 bits and take 12.
    const std::uint32_t rowBytes = (width * 4 + 31) / 32 * 4;
    // The file header, the info header and the palette come before the pixels, 118 bytes in all.
    const std::uint32_t pixelOffset = 14 + 40 + 16 * 4;
    const std::uint32_t imageSize = rowBytes * height;
    std::string out = "BM";
    Put32(out, pixelOffset + imageSize);
    Put32(out, 0);
    Put32(out, pixelOffset);
    Put32(out, 40);
    Put32(out, width);
    // A positive height declares the rows bottom-up, so it must agree with the order of the row
    // loop below.
    Put32(out, height);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0); // uncompressed
    Put32(out, imageSize);
    Put32(out, 2835); // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 16);
    Put32(out, 0);
    // Palette lists red, green, blue, but the file wants blue, green, red and a zero byte.
    for (const auto& [red, green, blue] : Palette) {
        out += static_cast<char>(blue);
        out += static_cast<char>(green);
        out += static_cast<char>(red);
        out += '\0';
    }
    // The test comes before the decrement, so the unsigned counter runs from height - 1 down to 0
    // and stops there.
    for (std::uint32_t row = height; row-- > 0;) {
        std::string bytes(rowBytes, '\0');
        for (std::uint32_t col = 0; col < width; ++col) {
            const int index = PaletteIndex(picture[row][col]);
            // The left pixel of a pair goes into the high half of the byte: "r." is 9 and 15,
            // stored as 0x9F.
            const int shift = col % 2 == 0 ? 4 : 0;
            bytes[col / 2] = static_cast<char>(bytes[col / 2] | (index << shift));
        }
        out += bytes;
    }
    return out;
}

struct Source {
    int id;
    int width;
    int height;
};

// Only these are read from text; ids 108 to 111 are derived in main.
constexpr Source Drawn[] = {
    {101, 15, 23}, {102, 15, 23}, {103, 15, 23}, {104, 20, 17},
    {105, 15, 23}, {106, 15, 23}, {107, 15, 23},
};

} // namespace

// All sources are read and checked before the first bitmap is written, so a bad source leaves the
// output directory untouched.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_sprites SOURCE_DIR OUTPUT_DIR\n";
        return 2;
    }
    const std::string sourceDir = argv[1];
    const std::string outputDir = argv[2];
    std::array<Picture, 12> pictures; // indexed by id - 100
    for (const Source& source : Drawn) {
        const std::string path = sourceDir + "/" + std::to_string(source.id) + ".txt";
        if (!ReadPicture(path, source.width, source.height, pictures[source.id - 100])) {
            return 1;
        }
    }
    // Ids 105 to 107 give 108 to 110, in the same frame order.
    for (int walking = 0; walking < 3; ++walking) {
        pictures[8 + walking] = Mirrored(pictures[5 + walking]);
    }
    pictures[11] = UpsideDownOnRed(pictures[1]);

    for (int id = 101; id <= 111; ++id) {
        const std::string path = outputDir + "/" + std::to_string(id) + ".bmp";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << Bmp(pictures[id - 100]);
        if (!out) {
            std::cerr << path << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
