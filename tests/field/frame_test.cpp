// Loading and drawing the sprites, and composed frames checked pixel by pixel
// against the pictures the state calls for.
#include <gtest/gtest.h>
#include <random>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "field/bitmap.h"
#include "field/frame.h"
#include "field/sprites.h"

namespace quarvel {
namespace {

constexpr QRgb White = 0xffffffff;
constexpr QSize Client(244, 375);

class Frame : public ::testing::Test {
protected:
    void SetUp() override { LoadSprites(sprites); }

    // The picture of slot `slot` as the committed file shows it.
    static QImage FileOf(int slot) {
        return QImage(QString(QUARVEL_SOURCE_DIR "/resources/sprites/%1.bmp").arg(101 + slot))
            .convertToFormat(QImage::Format_RGB32);
    }

    // True when the buffer shows `sprite` at (x, y): every non-key pixel equal, and
    // every key pixel equal to `under` at that place (or the sprite's own pixel when opaque).
    static ::testing::AssertionResult Shows(const QImage& buffer, const QImage& sprite, int x,
                                            int y, bool keyed, const QImage& under = QImage()) {
        for (int row = 0; row < sprite.height(); ++row) {
            for (int col = 0; col < sprite.width(); ++col) {
                const QRgb want = sprite.pixel(col, row);
                QRgb expected = want;
                if (keyed && want == KeyColour) {
                    expected = under.pixel(x + col, y + row);
                }
                if (buffer.pixel(x + col, y + row) != expected) {
                    return ::testing::AssertionFailure()
                           << "pixel " << col << "," << row << " of the sprite at " << x << "," << y
                           << " is " << std::hex << buffer.pixel(x + col, y + row) << ", expected "
                           << expected;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    QImage Compose(const GameState& state, QRgb background = White) {
        BackBuffer buffer;
        ComposeFrame(buffer, Client, background, state, sprites);
        return buffer.image;
    }

    static QImage Filled(QRgb colour) {
        QImage image(Client, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    SpriteSet sprites;
};

TEST_F(Frame, LoadsElevenSpritesSlotIHoldingResource101PlusI) {
    for (int slot = 0; slot < SpriteCount; ++slot) {
        const QImage& sprite = sprites[std::size_t(slot)];
        ASSERT_FALSE(sprite.isNull()) << slot;
        EXPECT_EQ(sprite, FileOf(slot)) << "slot " << slot;
    }
    ReleaseSprites(sprites);
    for (const QImage& sprite : sprites) {
        EXPECT_TRUE(sprite.isNull());
    }
}

QByteArray CommittedBytes(int id) {
    QFile file(QString(QUARVEL_SOURCE_DIR "/resources/sprites/%1.bmp").arg(id));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void Put32(QByteArray& bytes, int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
    }
}

TEST(Bitmap, DecodesTopDownFilesAndRefusesAnythingElse) {
    const QByteArray good = CommittedBytes(104);
    const QImage bottomUp = DecodeBitmap(good);
    ASSERT_EQ(bottomUp.size(), QSize(20, 17));

    QByteArray topDown = good;
    Put32(topDown, 22, std::uint32_t(-17));
    EXPECT_EQ(DecodeBitmap(topDown), bottomUp.mirrored(false, true));

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    std::vector<Case> cases = {{"empty", {}},
                               {"a header only", good.left(54)},
                               {"pixels cut short", good.left(good.size() - 1)},
                               {"not a BMP", QByteArray(200, 'x')}};
    const auto changed = [&](int at, int size, std::uint32_t value) {
        QByteArray bytes = good;
        for (int i = 0; i < size; ++i) {
            bytes[at + i] = char((value >> (8 * i)) & 0xff);
        }
        return bytes;
    };
    cases.push_back({"8 bits a pixel", changed(28, 2, 8)});
    cases.push_back({"compressed", changed(30, 4, 2)});
    cases.push_back({"no width", changed(18, 4, 0)});
    cases.push_back({"a huge height", changed(22, 4, 100000)});
    cases.push_back({"pixels before the palette", changed(10, 4, 20)});
    cases.push_back({"more than 16 colours", changed(46, 4, 17)});
    for (const Case& c : cases) {
        EXPECT_TRUE(DecodeBitmap(c.bytes).isNull()) << c.what;
    }
}

TEST_F(Frame, DrawOpaqueCopiesEveryPixelAndClipsAtTheEdges) {
    QImage target = Filled(0xff123456);
    const QImage& drop = sprites[DropSprite];
    DrawOpaque(target, 30, 40, drop);
    EXPECT_TRUE(Shows(target, drop, 30, 40, false));
    EXPECT_EQ(target.pixel(29, 40), 0xff123456u);
    EXPECT_EQ(target.pixel(30 + drop.width(), 40), 0xff123456u);

    QImage corner = Filled(0xff123456);
    DrawOpaque(corner, -5, -3, drop);
    EXPECT_EQ(corner.pixel(0, 0), drop.pixel(5, 3));
    DrawOpaque(corner, Client.width() - 4, Client.height() - 2, drop);
    EXPECT_EQ(corner.pixel(Client.width() - 1, Client.height() - 1), drop.pixel(3, 1));
    DrawOpaque(corner, 1000, 1000, drop); // wholly outside: nothing, no fault
}

TEST_F(Frame, DrawKeyedKeepsTheTargetUnderEveryRedPixelAndLeavesTheSpriteAlone) {
    std::mt19937 noise(5);
    QImage target(Client, QImage::Format_RGB32);
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            target.setPixel(x, y, 0xff000000 | (noise() & 0xffffff));
        }
    }
    for (const int slot : {int(DropSprite), int(HitSprite)}) {
        const QImage before = target;
        const QImage sprite = sprites[std::size_t(slot)];
        const QImage spriteCopy = sprite.copy();
        DrawKeyed(target, 50, 60, sprite);
        EXPECT_TRUE(Shows(target, sprite, 50, 60, true, before)) << slot;
        EXPECT_EQ(sprite, spriteCopy);

        QImage twice = before;
        DrawKeyed(twice, 50, 60, sprite);
        DrawKeyed(twice, 50, 60, sprite);
        EXPECT_EQ(twice, target) << "drawing the same keyed sprite again changes nothing";
    }
}

TEST_F(Frame, NullSpriteDrawsNothing) {
    QImage target = Filled(0xff00ff00);
    const QImage before = target;
    DrawOpaque(target, 0, 0, QImage());
    DrawKeyed(target, 0, 0, QImage());
    EXPECT_EQ(target, before);

    SpriteSet none;
    GameState state;
    state.drops[0] = {10, 10, 1, 1};
    BackBuffer buffer;
    EXPECT_EQ(ComposeFrame(buffer, Client, White, state, none), QRect(QPoint(0, 0), Client));
    EXPECT_EQ(buffer.image, Filled(White)) << "a field without pictures is only its colour";
}

TEST_F(Frame, DropOverAColouredFieldKeepsTheFieldInEveryRedPixel) {
    constexpr QRgb Green = 0xff008000;
    GameState state;
    state.running = 1;
    state.drops[0] = {40, 100, 3, 1};
    state.drops[1] = {50, 105, 3, 1}; // drawn over the first
    const QImage frame = Compose(state, Green);
    QImage firstOnly = Filled(Green);
    DrawKeyed(firstOnly, 40, 100, sprites[DropSprite]);
    EXPECT_TRUE(Shows(frame, sprites[DropSprite], 50, 105, true, firstOnly));
    EXPECT_EQ(frame.pixel(0, 0), Green);
}

TEST_F(Frame, StandingPlayerCoversADropAndTheHitPictureLetsItShowThrough) {
    GameState state;
    state.running = 1;
    state.playerX = 100;
    state.drops[0] = {95, 312, 3, 1};
    const QImage standing = Compose(state);
    EXPECT_TRUE(Shows(standing, sprites[StandingSprite], 100, PlayerY, false));

    state.running = 0;
    state.dead = 1;
    const QImage over = Compose(state);
    QImage dropOnly = Filled(White);
    DrawKeyed(dropOnly, 95, 312, sprites[DropSprite]);
    EXPECT_TRUE(Shows(over, sprites[HitSprite], 100, PlayerY, true, dropOnly));
    EXPECT_NE(dropOnly.copy(100, PlayerY, 15, 23), Filled(White).copy(100, PlayerY, 15, 23))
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
        const QImage frame = Compose(state);
        const QImage& sprite = sprites[std::size_t(c.slot)];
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
    const QImage frame = Compose(state);
    QImage drops = Filled(White);
    DrawKeyed(drops, 190, 316, sprites[DropSprite]);
    DrawKeyed(drops, 20, 150, sprites[DropSprite]);
    EXPECT_TRUE(Shows(frame, sprites[DropSprite], 20, 150, true, Filled(White)));
    EXPECT_TRUE(Shows(frame, sprites[HitSprite], 200, PlayerY, true, drops));
}

TEST_F(Frame, IdleDrawsNoDropsWhateverTheSlotsStillHold) {
    GameState state;
    state.drops[0] = {10, 10, 1, 0};
    state.drops[1] = {100, 200, 1, 0};
    QImage expected = Filled(White);
    DrawOpaque(expected, PlayerStartX, PlayerY, sprites[StandingSprite]);
    EXPECT_EQ(Compose(state), expected);
}

TEST_F(Frame, BufferIsMadeOnceFromTheFirstNonEmptyClientSize) {
    BackBuffer buffer;
    const GameState state;
    EXPECT_TRUE(ComposeFrame(buffer, QSize(0, 0), White, state, sprites).isEmpty());
    EXPECT_TRUE(buffer.image.isNull()) << "a minimised window makes no buffer";
    EXPECT_EQ(ComposeFrame(buffer, Client, White, state, sprites), QRect(QPoint(0, 0), Client));
    GameState moved;
    moved.playerX = 0;
    ComposeFrame(buffer, QSize(400, 500), White, moved, sprites);
    ComposeFrame(buffer, QSize(0, 0), White, moved, sprites);
    EXPECT_EQ(buffer.image.size(), Client);
}

TEST_F(Frame, OnlyWhatChangedIsReportedForRepainting) {
    BackBuffer buffer;
    GameState state;
    state.running = 1;
    state.drops[5] = {30, 40, 2, 1};
    state.drops[6] = {150, 90, 2, 1};
    ComposeFrame(buffer, Client, White, state, sprites);
    const QImage first = buffer.image;

    EXPECT_TRUE(ComposeFrame(buffer, Client, White, state, sprites).isEmpty());
    EXPECT_EQ(buffer.image, first);

    state.drops[5].y = 46;
    EXPECT_EQ(ComposeFrame(buffer, Client, White, state, sprites), QRect(30, 40, 20, 17 + 6));
    EXPECT_EQ(buffer.image, Compose(state)) << "the buffer is still the whole field";

    state.frame = 1;
    EXPECT_EQ(ComposeFrame(buffer, Client, White, state, sprites),
              QRect(PlayerStartX, PlayerY, 15, 23));
    state.drops[6].active = 0;
    EXPECT_EQ(ComposeFrame(buffer, Client, White, state, sprites), QRect(150, 90, 20, 17));
    EXPECT_EQ(ComposeFrame(buffer, Client, 0xff000000, state, sprites),
              QRect(QPoint(0, 0), Client));
}

TEST_F(Frame, PaintCopiesTheExposedPartAndScalesByWholePixels) {
    BackBuffer buffer;
    GameState state;
    state.drops[0] = {10, 10, 1, 1};
    state.running = 1;

    QImage window(Client, QImage::Format_RGB32);
    window.fill(0xff0000ff);
    {
        QPainter painter(&window);
        PaintFrame(painter, buffer, window.rect()); // before the first composition: nothing
    }
    EXPECT_EQ(window.pixel(5, 5), 0xff0000ffu);

    ComposeFrame(buffer, Client, White, state, sprites);
    {
        QPainter painter(&window);
        PaintFrame(painter, buffer, QRect(0, 0, 20, 20));
    }
    EXPECT_EQ(window.copy(0, 0, 20, 20), buffer.image.copy(0, 0, 20, 20));
    EXPECT_EQ(window.pixel(25, 25), 0xff0000ffu);

    QImage dense(Client * 2, QImage::Format_RGB32);
    dense.setDevicePixelRatio(2);
    {
        QPainter painter(&dense);
        PaintFrame(painter, buffer, QRect(QPoint(0, 0), Client));
    }
    for (int y = 0; y < Client.height(); y += 3) {
        for (int x = 0; x < Client.width(); x += 3) {
            const QRgb pixel = buffer.image.pixel(x, y);
            ASSERT_EQ(dense.pixel(2 * x, 2 * y), pixel);
            ASSERT_EQ(dense.pixel(2 * x + 1, 2 * y + 1), pixel);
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
    const QImage frame = Compose(state);
    const QString outputDir = QStringLiteral(QUARVEL_TEST_OUTPUT_DIR);
    QDir().mkpath(outputDir);
    frame.save(outputDir + "/composed-frame.png");
    const QImage golden(
        QStringLiteral(QUARVEL_SOURCE_DIR "/tests/field/golden/composed-frame.png"));
    ASSERT_FALSE(golden.isNull()) << "missing golden picture";
    EXPECT_EQ(frame, golden.convertToFormat(QImage::Format_RGB32))
        << "see " << outputDir.toStdString() << "/composed-frame.png";
}

} // namespace
} // namespace quarvel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
