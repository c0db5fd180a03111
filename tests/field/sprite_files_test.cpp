// Every stated property of the eleven sprite bitmaps, checked on the files the
// build makes from their text sources.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "support/bmp_file.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

using testing::BmpFile;

// Checks the made bitmap files themselves: size, palette and colours first, then how the pictures
// relate to each other, such as mirrored, upside down or all different. Made reads and parses a
// file anew on each call, and the helpers work on the parsed palette indices, so the colours here
// are index numbers and not pixel values. Pictures are addressed by their file number, 101 to 111.
constexpr int Black = 0;
constexpr int Red = 9;
constexpr int White = 15;

BmpFile Made(int id) {
    return testing::ParseBmp(
        testing::ReadBytes(std::string(QUARVEL_SPRITES_DIR) + "/" + std::to_string(id) + ".bmp"));
}

struct Expected {
    int id;
    int width;
    int height;
    int background;
};

// The background tells how a picture is meant to be drawn: red for 104 and 111, whose background
// lets the field show through, white for the others.
const Expected Sprites[] = {
    {101, 15, 23, White}, {102, 15, 23, White}, {103, 15, 23, White}, {104, 20, 17, Red},
    {105, 15, 23, White}, {106, 15, 23, White}, {107, 15, 23, White}, {108, 15, 23, White},
    {109, 15, 23, White}, {110, 15, 23, White}, {111, 15, 23, Red},
};

TEST(SpriteFiles, SizesDepthPaletteAndColoursAreAsListed) {
    for (const Expected& e : Sprites) {
        const BmpFile bmp = Made(e.id);
        ASSERT_TRUE(bmp.valid) << e.id << ": " << bmp.error;
        EXPECT_EQ(bmp.width, e.width) << e.id;
        EXPECT_EQ(bmp.height, e.height) << e.id;
        EXPECT_EQ(bmp.bitsPerPixel, 4) << e.id;
        // Must hold before the loop below, which reads palette entries 0 to 15.
        ASSERT_EQ(bmp.paletteSize, 16) << e.id;
        // The standard 16-colour palette.
        const std::array<std::uint8_t, 3> standard[16] = {
            {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
            {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
            {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
            {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
        };
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(bmp.palette[std::size_t(i)], standard[i]) << e.id << " entry " << i;
        }
        std::set<int> used;
        for (const auto& row : bmp.pixels) {
            used.insert(row.begin(), row.end());
        }
        // Comparing whole sets checks both ways: no third colour may occur, and black and the
        // background must each be there, so a blank picture fails too.
        EXPECT_EQ(used, (std::set<int>{Black, e.background})) << e.id << ": black line art only";
        for (const auto& [col, row] :
             {std::pair{0, 0}, {e.width - 1, 0}, {0, 1}, {e.width - 1, 1}}) {
            EXPECT_EQ(bmp.At(col, row), e.background) << e.id << " corner";
        }
    }
}

// Compares each column with its mirror image, col with width - 1 - col. In a picture 15 wide,
// column 0 meets 14 and column 7 meets itself.
bool SymmetricAboutTheCentre(const BmpFile& bmp) {
    for (int row = 0; row < bmp.height; ++row) {
        for (int col = 0; col < bmp.width; ++col) {
            if (bmp.At(col, row) != bmp.At(bmp.width - 1 - col, row)) {
                return false;
            }
        }
    }
    return true;
}

TEST(SpriteFiles, StandingAndHitPicturesAreSymmetricAndWalkingOnesAreNot) {
    for (const int id : {101, 102, 103, 111}) {
        EXPECT_TRUE(SymmetricAboutTheCentre(Made(id))) << id;
    }
    for (const int id : {105, 106, 107, 108, 109, 110}) {
        EXPECT_FALSE(SymmetricAboutTheCentre(Made(id))) << id << " is a running pose";
    }
}

TEST(SpriteFiles, WalkingRightMirrorsWalkingLeftPixelForPixel) {
    for (int frame = 0; frame < 3; ++frame) {
        const BmpFile left = Made(105 + frame);
        const BmpFile right = Made(108 + frame);
        for (int row = 0; row < left.height; ++row) {
            for (int col = 0; col < left.width; ++col) {
                ASSERT_EQ(right.At(col, row), left.At(left.width - 1 - col, row))
                    << "frame " << frame << " at " << col << "," << row;
            }
        }
    }
}

// First and last rows holding any black pixel.
std::pair<int, int> FigureRows(const BmpFile& bmp) {
    // -1 stands for no black pixel found, and a picture without any gives {-1, -1}. Rows are read
    // downwards, so top keeps the first hit while bottom moves on to the last.
    int top = -1;
    int bottom = -1;
    for (int row = 0; row < bmp.height; ++row) {
        for (int col = 0; col < bmp.width; ++col) {
            if (bmp.At(col, row) == Black) {
                top = top < 0 ? row : top;
                bottom = row;
            }
        }
    }
    return {top, bottom};
}

TEST(SpriteFiles, StandingFiguresStandOnTheBottomRowAt21And20And19RowsTall) {
    // Rows count from 0 and both ends belong to the figure: {2, 22} is 21 rows, {4, 22} is 19. The
    // feet stay on row 22, the last of 23, while the head sinks.
    const std::pair<int, int> expected[] = {{2, 22}, {3, 22}, {4, 22}};
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(FigureRows(Made(101 + frame)), expected[frame]) << "frame " << frame;
    }
}

TEST(SpriteFiles, HitPictureIsStandingFrameZeroUpsideDownOnRedInTheSameRows) {
    const BmpFile standing = Made(101);
    const BmpFile hit = Made(111);
    EXPECT_EQ(FigureRows(hit), (std::pair{2, 22}));
    for (int row = 0; row < hit.height; ++row) {
        for (int col = 0; col < hit.width; ++col) {
            // Turning over rows 2 to 22 pairs row with 24 - row: 2 with 22, 12 with itself. The
            // test for row >= 2 must come first, as rows 0 and 1 would ask for rows 24 and 23,
            // past the end of the picture.
            const bool black = row >= 2 && standing.At(col, 24 - row) == Black;
            ASSERT_EQ(hit.At(col, row), black ? Black : Red) << col << "," << row;
        }
    }
}

// The black pixels form one figure: a stick figure, or a mound, in one stroke.
int BlackComponents(const BmpFile& bmp) {
    // Flood fill: a black pixel not seen yet starts a new component, and the inner loop then marks
    // all that hangs together with it. Diagonal neighbours count as connected, so a slanting line
    // is one piece.
    std::vector<std::vector<bool>> seen(std::size_t(bmp.height),
                                        std::vector<bool>(std::size_t(bmp.width)));
    int components = 0;
    for (int row = 0; row < bmp.height; ++row) {
        for (int col = 0; col < bmp.width; ++col) {
            if (bmp.At(col, row) != Black || seen[std::size_t(row)][std::size_t(col)]) {
                continue;
            }
            ++components;
            std::vector<std::pair<int, int>> todo{{col, row}};
            seen[std::size_t(row)][std::size_t(col)] = true;
            while (!todo.empty()) {
                // Copied rather than bound by reference, because pop_back ends the life of the
                // element.
                const auto [x, y] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        // The range checks come first and keep both At and seen from being asked
                        // for a pixel outside the picture.
                        if (nx >= 0 && ny >= 0 && nx < bmp.width && ny < bmp.height &&
                            bmp.At(nx, ny) == Black && !seen[std::size_t(ny)][std::size_t(nx)]) {
                            // Marked when put on the list and not when taken off, so no pixel is
                            // listed twice.
                            seen[std::size_t(ny)][std::size_t(nx)] = true;
                            todo.emplace_back(nx, ny);
                        }
                    }
                }
            }
        }
    }
    return components;
}

TEST(SpriteFiles, EachPictureIsOneConnectedFigureAndTheFramesDiffer) {
    for (int id = 101; id <= 111; ++id) {
        EXPECT_EQ(BlackComponents(Made(id)), 1) << id;
    }
    // All three pairs are compared, since the first and third could be equal while both differ
    // from the second. The right-hand poses need no entry, being mirror images of 105 to 107.
    for (const int first : {101, 105}) {
        EXPECT_NE(Made(first).pixels, Made(first + 1).pixels) << first;
        EXPECT_NE(Made(first + 1).pixels, Made(first + 2).pixels) << first;
        EXPECT_NE(Made(first).pixels, Made(first + 2).pixels) << first;
    }
}

} // namespace
} // namespace quarvel
