// Loading and drawing the sprites, and composed frames checked pixel by pixel
// against the pictures the state calls for.
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

#include "field/bitmap.h"
#include "field/frame.h"
#include "field/layout.h"
#include "field/sprites.h"

#include "support/bmp_file.h"
#include "support/ppm.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

// Checks sprite loading, the bitmap decoder, the drawing calls and frame composition by comparing
// pixels. Expected pictures come from a second parser reading the same bitmap files, or from plain
// drawing calls on a filled image. Several tests keep one BackBuffer across ComposeFrame calls,
// where the outcome depends on what the buffer already shows, and hold it against Compose, which
// starts from an empty buffer. The order of those calls matters: the first one reports the whole
// field, the following ones only what changed.
constexpr Pixel White = 0xffffffff;

// QUARVEL_SPRITES_DIR has to be a string literal, because it is joined to the slash by literal
// concatenation. Id 104 reads 104.bmp in that folder.
std::vector<std::uint8_t> MadeBytes(int id) {
    const std::string bytes =
        testing::ReadBytes(std::string(QUARVEL_SPRITES_DIR "/") + std::to_string(id) + ".bmp");
    return {bytes.begin(), bytes.end()};
}

Image Decode(const std::vector<std::uint8_t>& bytes) {
    return DecodeBitmap(bytes.data(), bytes.size());
}

Image Filled(Pixel colour) {
    Image image(FieldWidth, FieldHeight);
    image.Fill(colour);
    return image;
}

// googletest builds a new fixture object for every test, so a test that releases its sprites takes
// none away from the next one.
class Frame : public ::testing::Test {
protected:
    void SetUp() override { LoadSprites(sprites); }

    // The picture of slot `slot` as the made file shows it, read by the tests' own
    // parser.
    static Image FileOf(int slot) {
        // This goes through ParseBmp and not DecodeBitmap, so a mistake in the decoder under test
        // does not turn up in the expected picture as well.
        const std::vector<std::uint8_t> bytes = MadeBytes(FirstSpriteId + slot);
        const testing::BmpFile bmp = testing::ParseBmp(std::string(bytes.begin(), bytes.end()));
        Image image(bmp.width, bmp.height);
        for (int row = 0; row < bmp.height; ++row) {
            for (int col = 0; col < bmp.width; ++col) {
                const auto& rgb = bmp.palette[std::size_t(bmp.At(col, row))];
                // Packs a palette entry as opaque alpha, red, green, blue from the top byte down:
                // the entry {255, 0, 0} becomes 0xffff0000.
                image.Set(col, row,
                          0xff000000u | Pixel(rgb[0]) << 16 | Pixel(rgb[1]) << 8 | rgb[2]);
            }
        }
        return image;
    }

    // True when the buffer shows `sprite` at (x, y): every non-key pixel equal, and
    // every key pixel equal to `under` at that place (or the sprite's own pixel when opaque).
    static ::testing::AssertionResult Shows(const Image& buffer, const Image& sprite, int x, int y,
                                            bool keyed, const Image& under = Image()) {
        // Only the sprite's own rectangle is compared, and the first differing pixel ends the
        // search. Pixels beside the sprite need checks of their own, as the opaque drawing test
        // makes at (29, 40).
        for (int row = 0; row < sprite.Height(); ++row) {
            for (int col = 0; col < sprite.Width(); ++col) {
                const Pixel want = sprite.At(col, row);
                Pixel expected = want;
                // `under` is read only for key pixels of a keyed sprite, which is why opaque
                // callers can leave it as the default empty image.
                if (keyed && want == KeyColour) {
                    expected = under.At(x + col, y + row);
                }
                if (buffer.At(x + col, y + row) != expected) {
                    return ::testing::AssertionFailure()
                           << "pixel " << col << "," << row << " of the sprite at " << x << "," << y
                           << " is " << std::hex << buffer.At(x + col, y + row) << ", expected "
                           << expected;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    // A new BackBuffer on each call means nothing is carried over from an earlier frame. The
    // result therefore serves as the reference picture for buffers that are updated step by step.
    Image Compose(const GameState& state, Pixel background = White) {
        BackBuffer buffer;
        ComposeFrame(buffer, FieldSize, background, state, sprites);
        return buffer.image;
    }

    SpriteSet sprites;
};

TEST_F(Frame, LoadsElevenSpritesSlotIHoldingResource101PlusI) {
    for (int slot = 0; slot < SpriteCount; ++slot) {
        const Image& sprite = sprites[std::size_t(slot)];
        ASSERT_FALSE(sprite.IsNull()) << slot;
        EXPECT_EQ(sprite, FileOf(slot)) << "slot " << slot;
    }
    ReleaseSprites(sprites);
    for (const Image& sprite : sprites) {
        EXPECT_TRUE(sprite.IsNull());
    }
}

// Writes the value lowest byte first, as BMP headers store numbers: -17 is 0xffffffef and becomes
// ef ff ff ff. The caller must leave four bytes from `at` on, since the index is not checked.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = std::uint8_t(value >> (8 * i));
    }
}

TEST(Bitmap, DecodesTopDownFilesAndRefusesAnythingElse) {
    const std::vector<std::uint8_t> good = MadeBytes(104);
    const Image bottomUp = Decode(good);
    ASSERT_EQ(bottomUp.Dimensions(), (Size{20, 17}));

    std::vector<std::uint8_t> topDown = good;
    // Offset 22 holds the height, and a negative one means that the rows are stored from the top
    // down. The pixel bytes stay as they are, so the same picture must come out upside down: row 0
    // of one is row 16 of the other.
    Put32(topDown, 22, std::uint32_t(-17));
    const Image flipped = Decode(topDown);
    ASSERT_EQ(flipped.Dimensions(), bottomUp.Dimensions());
    for (int y = 0; y < bottomUp.Height(); ++y) {
        for (int x = 0; x < bottomUp.Width(); ++x) {
            ASSERT_EQ(flipped.At(x, y), bottomUp.At(x, bottomUp.Height() - 1 - y)) << x << "," << y;
        }
    }

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // Works on a copy of the good file, so each case differs from it in one header field only.
    // changed(28, 2, 8) sets byte 28 to 8 and byte 29 to 0.
    const auto changed = [&](std::size_t at, int size, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < size; ++i) {
            bytes[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        }
        return bytes;
    };
    // The offsets are those of the BMP headers: 10 where the pixels start, 18 width, 22 height, 28
    // bits a pixel, 30 compression, 46 colours used. A 20 by 17 picture at 4 bits needs 12 bytes a
    // row with padding, 204 in all. With the start at 0xfffffff0, a 32-bit sum would wrap round to
    // 188 and seem to fit in the file.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"a header only", {good.begin(), good.begin() + 54}},
        {"pixels cut short", {good.begin(), good.end() - 1}},
        {"not a BMP", std::vector<std::uint8_t>(200, 'x')},
        {"8 bits a pixel", changed(28, 2, 8)},
        {"compressed", changed(30, 4, 2)},
        {"no width", changed(18, 4, 0)},
        {"a huge height", changed(22, 4, 100000)},
        {"pixels before the palette", changed(10, 4, 20)},
        {"pixels inside the file header", changed(10, 4, 14)},
        {"pixels far past the end", changed(10, 4, 0xfffffff0)},
        {"more than 16 colours", changed(46, 4, 17)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Decode(c.bytes).IsNull()) << c.what;
    }
    EXPECT_TRUE(DecodeBitmap(nullptr, 0).IsNull());
}

TEST(Bitmap, AResourceBitmapIsTheFileWithoutItsFileHeader) {
    for (int id = FirstSpriteId; id < FirstSpriteId + SpriteCount; ++id) {
        const std::vector<std::uint8_t> file = MadeBytes(id);
        const Image fromFile = Decode(file);
        ASSERT_FALSE(fromFile.IsNull()) << id;
        // The file header is 14 bytes long, and a resource starts right after it, at the info
        // header. That header takes 40 bytes, so 39 is one short; size - 15 leaves out just the
        // last byte of the rows.
        EXPECT_EQ(DecodeDib(file.data() + 14, file.size() - 14), fromFile) << id;
        EXPECT_TRUE(DecodeDib(file.data() + 14, 39).IsNull()) << "a cut info header, " << id;
        EXPECT_TRUE(DecodeDib(file.data() + 14, file.size() - 15).IsNull()) << "cut rows, " << id;
    }
}

TEST_F(Frame, DrawOpaqueCopiesEveryPixelAndClipsAtTheEdges) {
    Image target = Filled(0xff123456);
    const Image& drop = sprites[DropSprite];
    DrawOpaque(target, 30, 40, drop);
    EXPECT_TRUE(Shows(target, drop, 30, 40, false));
    EXPECT_EQ(target.At(29, 40), 0xff123456u);
    EXPECT_EQ(target.At(30 + drop.Width(), 40), 0xff123456u);

    // With the sprite placed at (-5, -3), its first five columns and three rows fall outside, so
    // target pixel (0, 0) shows sprite pixel (5, 3). At the opposite corner only 4 by 2 pixels
    // fit, and the last one shown is (3, 1).
    Image corner = Filled(0xff123456);
    DrawOpaque(corner, -5, -3, drop);
    EXPECT_EQ(corner.At(0, 0), drop.At(5, 3));
    DrawOpaque(corner, FieldWidth - 4, FieldHeight - 2, drop);
    EXPECT_EQ(corner.At(FieldWidth - 1, FieldHeight - 1), drop.At(3, 1));
    const Image before = corner.Copy();
    DrawOpaque(corner, 1000, 1000, drop); // wholly outside: nothing, no fault
    DrawOpaque(corner, -1000, -1000, drop);
    EXPECT_EQ(corner, before);
}

TEST_F(Frame, DrawKeyedKeepsTheTargetUnderEveryRedPixel) {
    // Noise makes neighbouring target pixels differ, so a background pixel taken from the wrong
    // place would be noticed, which a single colour would hide. The fixed seed repeats the same
    // picture on each run.
    std::mt19937 noise(5);
    Image target(FieldWidth, FieldHeight);
    for (int y = 0; y < target.Height(); ++y) {
        for (int x = 0; x < target.Width(); ++x) {
            target.Set(x, y, 0xff000000 | (noise() & 0xffffff));
        }
    }
    for (const int slot : {int(DropSprite), int(HitSprite)}) {
        // Taken inside the loop, because the second sprite is drawn over the first at the same
        // place: what lies under the hit picture already includes the drop.
        const Image before = target.Copy();
        const Image& sprite = sprites[std::size_t(slot)];
        DrawKeyed(target, 50, 60, sprite);
        EXPECT_TRUE(Shows(target, sprite, 50, 60, true, before)) << slot;

        Image twice = before.Copy();
        DrawKeyed(twice, 50, 60, sprite);
        DrawKeyed(twice, 50, 60, sprite);
        EXPECT_EQ(twice, target) << "drawing the same keyed sprite again changes nothing";
    }
    // Images share their pixels when copied: drawing must never write into the sprite.
    EXPECT_EQ(sprites[DropSprite], FileOf(DropSprite));
    EXPECT_EQ(sprites[HitSprite], FileOf(HitSprite));
}

TEST_F(Frame, NullSpriteDrawsNothing) {
    Image target = Filled(0xff00ff00);
    const Image before = target.Copy();
    DrawOpaque(target, 0, 0, Image());
    DrawKeyed(target, 0, 0, Image());
    EXPECT_EQ(target, before);

    // An empty sprite set together with an active drop: composing must get past the missing
    // pictures and still fill the field and report all of it.
    SpriteSet none;
    GameState state;
    state.drops[0] = {10, 10, 1, 1};
    BackBuffer buffer;
    EXPECT_EQ(ComposeFrame(buffer, FieldSize, White, state, none), Filled(White).Bounds());
    EXPECT_EQ(buffer.image, Filled(White)) << "a field without pictures is only its colour";
}

TEST_F(Frame, DropOverAColouredFieldKeepsTheFieldInEveryRedPixel) {
    constexpr Pixel Green = 0xff008000;
    GameState state;
    state.running = 1;
    // A drop is written as x, y, speed, active. Speed plays no part in composing; it is the last
    // value that decides whether the drop is drawn.
    state.drops[0] = {40, 100, 3, 1};
    state.drops[1] = {50, 105, 3, 1}; // drawn over the first
    const Image frame = Compose(state, Green);
    // The second drop lies over the first from (50, 105) on, so what shows through its red pixels
    // is the first drop as well as green. The expected background therefore needs the first drop
    // drawn in.
    Image firstOnly = Filled(Green);
    DrawKeyed(firstOnly, 40, 100, sprites[DropSprite]);
    EXPECT_TRUE(Shows(frame, sprites[DropSprite], 50, 105, true, firstOnly));
    EXPECT_EQ(frame.At(0, 0), Green);
}

TEST_F(Frame, StandingPlayerCoversADropAndTheHitPictureLetsItShowThrough) {
    GameState state;
    state.running = 1;
    state.playerX = 100;
    state.drops[0] = {95, 312, 3, 1};
    const Image standing = Compose(state);
    EXPECT_TRUE(Shows(standing, sprites[StandingSprite], 100, PlayerY, false));

    // The same positions are composed again with only the player's state changed. Standing is
    // drawn opaque and hides the drop behind it; the hit picture is keyed, so the drop must appear
    // in its red pixels.
    state.running = 0;
    state.dead = 1;
    const Image over = Compose(state);
    Image dropOnly = Filled(White);
    DrawKeyed(dropOnly, 95, 312, sprites[DropSprite]);
    EXPECT_TRUE(Shows(over, sprites[HitSprite], 100, PlayerY, true, dropOnly));
    const Rect player = {100, PlayerY, PlayerWidth, 23};
    // Guards the test itself: if the layout moved the player away from the drop, the checks above
    // would pass without any overlap to look at.
    EXPECT_NE(dropOnly.Copy(player), Filled(White).Copy(player))
        << "the drop really lies behind the player";
}

TEST_F(Frame, PlayerPictureFollowsArrowsDeathAndFrame) {
    struct Case {
        bool left;
        bool right;
        bool dead;
        int frame;
        int slot;
    };
    // The slot is a base plus the frame: 0 for standing, 4 for left, 7 for right. Left with frame
    // 2 gives 4 + 2 = 6. With both arrows held left wins, so frame 1 gives 5, and death gives slot
    // 10 whatever the frame is.
    const Case cases[] = {
        {false, false, false, 0, 0}, {false, false, false, 1, 1}, {false, false, false, 2, 2},
        {true, false, false, 0, 4},  {true, false, false, 2, 6},  {false, true, false, 1, 8},
        {true, true, false, 1, 5},   {false, false, true, 2, 10},
    };
    for (const Case& c : cases) {
        GameState state;
        state.playerX = 61;
        state.leftHeld = c.left;
        state.rightHeld = c.right;
        state.dead = c.dead;
        state.frame = c.frame;
        const Image frame = Compose(state);
        const Image& sprite = sprites[std::size_t(c.slot)];
        EXPECT_TRUE(Shows(frame, sprite, 61, PlayerY, c.slot == HitSprite, Filled(White)))
            << "expected slot " << c.slot;
    }
}

TEST_F(Frame, OverShowsTheHitPictureWhereTheHitHappenedAndTheFrozenDrops) {
    GameState state;
    state.dead = 1;
    state.playerX = 200;
    state.drops[3] = {190, 316, 4, 1};
    state.drops[9] = {20, 150, 2, 1};
    const Image frame = Compose(state);
    Image drops = Filled(White);
    DrawKeyed(drops, 190, 316, sprites[DropSprite]);
    DrawKeyed(drops, 20, 150, sprites[DropSprite]);
    EXPECT_TRUE(Shows(frame, sprites[DropSprite], 20, 150, true, Filled(White)));
    EXPECT_TRUE(Shows(frame, sprites[HitSprite], 200, PlayerY, true, drops));
}

TEST_F(Frame, IdleDrawsNoDropsWhateverTheSlotsStillHold) {
    GameState state;
    // The positions are left in place with active at 0, so this fails if drawing goes by position
    // alone. The player is expected at PlayerStartX, which the default state must therefore hold.
    state.drops[0] = {10, 10, 1, 0};
    state.drops[1] = {100, 200, 1, 0};
    Image expected = Filled(White);
    DrawOpaque(expected, PlayerStartX, PlayerY, sprites[StandingSprite]);
    EXPECT_EQ(Compose(state), expected);
}

TEST_F(Frame, BufferIsMadeOnceFromTheFirstNonEmptyClientSize) {
    BackBuffer buffer;
    const GameState state;
    EXPECT_TRUE(ComposeFrame(buffer, {0, 0}, White, state, sprites).Empty());
    EXPECT_TRUE(buffer.image.IsNull()) << "a minimised window makes no buffer";
    EXPECT_EQ(ComposeFrame(buffer, FieldSize, White, state, sprites), Filled(White).Bounds());
    GameState moved;
    moved.playerX = 0;
    // Neither another client size nor an empty one may replace the buffer once it exists; it keeps
    // the size of its first real composition.
    ComposeFrame(buffer, {400, 500}, White, moved, sprites);
    ComposeFrame(buffer, {0, 0}, White, moved, sprites);
    EXPECT_EQ(buffer.image.Dimensions(), FieldSize);
}

TEST_F(Frame, ABufferInTheFrontEndsOwnMemoryIsComposedInPlace) {
    // Rows are FieldWidth + 6 pixels apart, so memory[FieldWidth] is the first padding pixel of
    // the top row. The vector is declared before the buffer and so outlives the image wrapped
    // around it.
    std::vector<Pixel> memory(std::size_t(FieldWidth + 6) * FieldHeight, 0xff0000ff);
    BackBuffer buffer;
    buffer.image = Image::Wrap(memory.data(), FieldWidth, FieldHeight, FieldWidth + 6);
    GameState state;
    EXPECT_EQ(ComposeFrame(buffer, FieldSize, White, state, sprites), Filled(White).Bounds())
        << "the first composition reports everything, also into a given buffer";
    EXPECT_EQ(buffer.image, Compose(state));
    EXPECT_EQ(memory[0], White);
    EXPECT_EQ(memory[FieldWidth], 0xff0000ffu) << "the padding past each row is left alone";
}

TEST_F(Frame, OnlyWhatChangedIsReportedForRepainting) {
    BackBuffer buffer;
    GameState state;
    state.running = 1;
    state.drops[5] = {30, 40, 2, 1};
    state.drops[6] = {150, 90, 2, 1};
    ComposeFrame(buffer, FieldSize, White, state, sprites);
    const Image first = buffer.image.Copy();

    // Nothing in the state has changed since the last call, so the report is empty and the pixels
    // stay as they were.
    EXPECT_TRUE(ComposeFrame(buffer, FieldSize, White, state, sprites).Empty());
    EXPECT_EQ(buffer.image, first);

    state.drops[5].y = 46;
    // The report has to cover the place the drop left as well as the one it reached: rows 40 to 56
    // and 46 to 62 together make 23 rows from 40. Reporting only the new place would leave the old
    // picture on the screen.
    EXPECT_EQ(ComposeFrame(buffer, FieldSize, White, state, sprites), (Rect{30, 40, 20, 17 + 6}));
    EXPECT_EQ(buffer.image, Compose(state)) << "the buffer is still the whole field";

    state.frame = 1;
    EXPECT_EQ(ComposeFrame(buffer, FieldSize, White, state, sprites),
              (Rect{PlayerStartX, PlayerY, PlayerWidth, 23}));
    // Two changes far apart: two places, not the field between them.
    state.drops[5].y = 50;
    state.frame = 2;
    // The return value is the one rectangle around both places, while buffer.redrawn keeps them
    // apart. The drop went from 46 to 50, which gives 17 + 4 rows from 46.
    EXPECT_EQ(ComposeFrame(buffer, FieldSize, White, state, sprites),
              (Rect{30, 46, PlayerStartX + PlayerWidth - 30, PlayerY + 23 - 46}));
    ASSERT_EQ(buffer.redrawn.count, 2u);
    EXPECT_EQ(buffer.redrawn.rects[0], (Rect{30, 46, 20, 17 + 4}));
    EXPECT_EQ(buffer.redrawn.rects[1], (Rect{PlayerStartX, PlayerY, PlayerWidth, 23}));
    EXPECT_EQ(buffer.image, Compose(state));
    // A drop that vanishes is reported where it last stood, since the field behind it has to be
    // restored there.
    state.drops[6].active = 0;
    EXPECT_EQ(ComposeFrame(buffer, FieldSize, White, state, sprites), (Rect{150, 90, 20, 17}));
    // The background shows all over the field, so a new colour calls for a whole redraw although
    // no object moved.
    EXPECT_EQ(ComposeFrame(buffer, FieldSize, 0xff000000, state, sprites), Filled(White).Bounds());
}

// Drops appear, fall, leave and vanish, the player walks (past both edges too), the
// frame turns, the hit picture comes and goes, the colour changes: after every step
// the buffer updated in place holds exactly the pixels of a whole composition.
TEST_F(Frame, AnUpdatedBufferEqualsAWholeCompositionAfterEveryStep) {
    constexpr Pixel Colours[] = {White, 0xff000000, 0xff336699};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        // Gives 0 to n - 1. mt19937 yields the same numbers for a seed with every standard
        // library, and the plain remainder keeps that, so a failing seed and step can be repeated
        // elsewhere.
        auto below = [&](int n) { return int(random() % unsigned(n)); };
        BackBuffer buffer;
        GameState state;
        state.running = 1;
        Pixel colour = White;
        for (int step = 0; step < 400; ++step) {
            switch (below(10)) {
            case 0:
            case 1: { // a drop appears, somewhere along the top or anywhere at all
                Drop& drop = state.drops[std::size_t(below(int(DropSlots)))];
                // x runs from -20, a drop's full width outside the left edge, to FieldWidth - 1.
                // The values in braces are evaluated from left to right, so the random numbers are
                // used up in a fixed order.
                drop = {below(FieldWidth + 20) - 20, below(3) == 0 ? below(FieldHeight) : 0,
                        1 + below(SpeedRange), 1};
                break;
            }
            case 2: // one drop vanishes
                state.drops[std::size_t(below(int(DropSlots)))].active = 0;
                break;
            case 3:
                // One time in three the player may stand up to 20 pixels left of the field or 19
                // beyond PlayerMaxX, to try clipping; otherwise the position stays between 0 and
                // PlayerMaxX.
                state.playerX = below(3) == 0 ? below(PlayerMaxX + 40) - 20 : below(PlayerMaxX + 1);
                break;
            case 4:
                state.frame = below(FrameCount);
                break;
            case 5:
                state.leftHeld = below(2);
                state.rightHeld = below(2);
                state.dead = below(3) == 0;
                break;
            case 6:
                if (below(4) == 0) {
                    colour = Colours[below(3)];
                }
                break;
            default: // the drops fall, some past the bottom
                for (Drop& drop : state.drops) {
                    if (drop.active) {
                        drop.y += drop.speed;
                        // Drops stay active for up to ten rows below the field, so places wholly
                        // outside it are composed too.
                        drop.active = drop.y < FieldHeight + 10;
                    }
                }
                break;
            }
            // The copy must be taken before ComposeFrame changes the buffer in place. In a seed's
            // first step there is no image yet, and the comparison with the earlier pixels is
            // skipped.
            const Image before = buffer.image.IsNull() ? Image() : buffer.image.Copy();
            const Rect changed = ComposeFrame(buffer, FieldSize, colour, state, sprites);
            ASSERT_EQ(buffer.image, Compose(state, colour)) << "seed " << seed << ", step " << step;
            // The places redrawn make up the rectangle reported.
            const RedrawnPlaces& redrawn = buffer.redrawn;
            ASSERT_LE(redrawn.count, RedrawnPlaces::Most);
            // Starts out empty and grows by each place. When nothing was redrawn it stays empty,
            // and the rectangle reported must then be empty too.
            Rect united;
            for (std::size_t i = 0; i < redrawn.count; ++i) {
                ASSERT_FALSE(redrawn.rects[i].Empty());
                united = united.United(redrawn.rects[i]);
            }
            ASSERT_EQ(united, changed) << "seed " << seed << ", step " << step;
            if (before.IsNull()) {
                continue;
            }
            // What changed lies within the places redrawn, and so within what is
            // reported for repainting.
            for (int y = 0; y < FieldHeight; ++y) {
                for (int x = 0; x < FieldWidth; ++x) {
                    bool reported = false;
                    for (std::size_t i = 0; i < redrawn.count; ++i) {
                        const Rect& place = redrawn.rects[i];
                        reported = reported || (x >= place.x && x < place.x + place.width &&
                                                y >= place.y && y < place.y + place.height);
                    }
                    // The rule holds one way only: a changed pixel must lie in a redrawn place,
                    // but a redrawn place may hold pixels that came out the same.
                    ASSERT_TRUE(reported || buffer.image.At(x, y) == before.At(x, y))
                        << "pixel " << x << "," << y << " at step " << step;
                }
            }
        }
    }
}

// One known state, compared pixel for pixel with a committed picture; a differing
// frame is written out beside the build so a person can look at it.
TEST_F(Frame, KnownStateMatchesTheGoldenPicture) {
    GameState state;
    state.running = 1;
    state.playerX = 104;
    state.frame = 1;
    state.drops[0] = {12, 20, 3, 1};
    state.drops[1] = {60, 95, 6, 1};
    state.drops[2] = {70, 101, 2, 1};
    state.drops[3] = {150, 180, 4, 1};
    state.drops[4] = {201, 250, 1, 1};
    state.drops[5] = {98, 309, 5, 1};
    state.drops[6] = {175, 0, 1, 1};
    const Image frame = Compose(state);
    const std::string outputDir = QUARVEL_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(outputDir);
    // Written before the golden picture is read, so the composed frame is on disk even when the
    // comparison cannot be made.
    testing::WritePpm(outputDir + "/composed-frame.ppm", frame);
    const Image golden =
        testing::ReadPpm(QUARVEL_SOURCE_DIR "/tests/field/golden/composed-frame.ppm");
    ASSERT_FALSE(golden.IsNull()) << "missing golden picture";
    EXPECT_EQ(frame, golden) << "see " << outputDir << "/composed-frame.ppm";
}

} // namespace
} // namespace quarvel
