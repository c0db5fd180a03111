// The back buffer put on a Qt surface: only the exposed part, whole pixels only.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "field/layout.h"
#include "qt/paint_frame.h"

namespace quarvel {
namespace {

constexpr Pixel White = 0xffffffff;
constexpr QSize Client(FieldWidth, FieldHeight);

TEST(PaintFrame, CopiesTheExposedPartAndScalesByWholePixels) {
    SpriteSet sprites;
    LoadSprites(sprites);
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

    ComposeFrame(buffer, FieldSize, White, state, sprites);
    const QImage field = ViewOf(buffer.image);
    {
        QPainter painter(&window);
        PaintFrame(painter, buffer, QRect(0, 0, 20, 20));
    }
    EXPECT_EQ(window.copy(0, 0, 20, 20), field.copy(0, 0, 20, 20));
    EXPECT_EQ(window.pixel(25, 25), 0xff0000ffu);

    // An exposed region of two rectangles: those two, and nothing between them.
    window.fill(0xff0000ff);
    {
        QPainter painter(&window);
        PaintFrame(painter, buffer, QRegion(0, 0, 20, 20) + QRegion(100, 300, 30, 30));
    }
    EXPECT_EQ(window.copy(0, 0, 20, 20), field.copy(0, 0, 20, 20));
    EXPECT_EQ(window.copy(100, 300, 30, 30), field.copy(100, 300, 30, 30));
    EXPECT_EQ(window.pixel(60, 150), 0xff0000ffu);

    QImage dense(Client * 2, QImage::Format_RGB32);
    dense.setDevicePixelRatio(2);
    {
        QPainter painter(&dense);
        PaintFrame(painter, buffer, QRect(QPoint(0, 0), Client));
    }
    for (int y = 0; y < Client.height(); y += 3) {
        for (int x = 0; x < Client.width(); x += 3) {
            const QRgb pixel = field.pixel(x, y);
            ASSERT_EQ(dense.pixel(2 * x, 2 * y), pixel);
            ASSERT_EQ(dense.pixel(2 * x + 1, 2 * y + 1), pixel);
        }
    }
}

} // namespace
} // namespace quarvel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
