// The back buffer put on a Qt surface: only the exposed part, whole pixels only.
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "field/layout.h"
#include "qt/paint_frame.h"

namespace quarvel {
namespace {

constexpr Pixel White = 0xffffffff;
constexpr QSize Client(FieldWidth, FieldHeight);

// The sprites, an empty buffer and a game with one drop near the top left.
class Frame : public ::testing::Test {
protected:
    // The drop sits at 10, 10 so that it falls within the 20 by 20 corner that both tests expose
    // and compare.
    Frame() {
        LoadSprites(sprites);
        state.drops[0] = {10, 10, 1, 1};
        state.running = 1;
    }

    SpriteSet sprites;
    BackBuffer buffer;
    GameState state;
};

TEST_F(Frame, PaintFrameCopiesTheExposedPartAndScalesByWholePixels) {

    QImage window(Client, QImage::Format_RGB32);
    // Opaque blue marks what has not been painted: a pixel that still reads 0xff0000ff later was
    // left alone.
    window.fill(0xff0000ff);
    {
        // The painter has a block of its own because its destructor ends the painting, which must
        // be over before the image is read or filled again.
        QPainter painter(&window);
        PaintFrame(painter, buffer, window.rect()); // before the first composition: nothing
    }
    EXPECT_EQ(window.pixel(5, 5), 0xff0000ffu);

    ComposeFrame(buffer, FieldSize, White, state, sprites);
    // Taken after composing, since it is the reference for the comparisons below.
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
        // The bounding rectangle of the two runs from (0, 0) to (129, 329) and holds (60, 150), so
        // painting the bounds instead of the parts would turn that pixel from blue.
        PaintFrame(painter, buffer, QRegion(0, 0, 20, 20) + QRegion(100, 300, 30, 30));
    }
    EXPECT_EQ(window.copy(0, 0, 20, 20), field.copy(0, 0, 20, 20));
    EXPECT_EQ(window.copy(100, 300, 30, 30), field.copy(100, 300, 30, 30));
    EXPECT_EQ(window.pixel(60, 150), 0xff0000ffu);

    // Twice the size at a ratio of 2 covers the same logical area, so the exposed rectangle below
    // is still given in field pixels.
    QImage dense(Client * 2, QImage::Format_RGB32);
    dense.setDevicePixelRatio(2);
    {
        QPainter painter(&dense);
        PaintFrame(painter, buffer, QRect(QPoint(0, 0), Client));
    }
    // A field pixel must fill a block of 2 by 2: (3, 6) goes to (6, 12) through (7, 13). Comparing
    // two opposite corners of the block shows up both a shift and a smoothed edge.
    for (int y = 0; y < Client.height(); y += 3) {
        for (int x = 0; x < Client.width(); x += 3) {
            const QRgb pixel = field.pixel(x, y);
            ASSERT_EQ(dense.pixel(2 * x, 2 * y), pixel);
            ASSERT_EQ(dense.pixel(2 * x + 1, 2 * y + 1), pixel);
        }
    }
}

// One row of the table below. `takesIt` is what CopyFrame must return; false also means that the
// image must stay as it was.
struct CopyTarget {
    const char* name;
    QImage::Format format;
    QSize size;
    qreal ratio;
    bool takesIt;
};

TEST_F(Frame, CopyFrameWritesTheExposedPartIntoAnImageOfTheFieldsOwnGridOnly) {
    const QColor unpainted(0, 0, 255);

    QImage before(Client, QImage::Format_RGB32);
    before.fill(unpainted);
    EXPECT_FALSE(CopyFrame(before, buffer, before.rect())) << "before the first composition";
    EXPECT_EQ(before.pixel(5, 5), unpainted.rgb());

    // A window colour given without its alpha byte: the copy is opaque all the same.
    ComposeFrame(buffer, FieldSize, White & 0x00ffffffu, state, sprites);
    const QImage field = ViewOf(buffer.image);
    // Two places, one of them reaching past the field and the target.
    const QRegion exposed = QRegion(0, 0, 20, 20) + QRegion(200, 330, 100, 100);
    // The smaller target is taken, so size alone does not refuse one; the refused rows differ from
    // the first in format, or in ratio together with size.
    const CopyTarget targets[] = {
        {"32-bit RGB", QImage::Format_RGB32, Client, 1, true},
        {"32-bit premultiplied ARGB", QImage::Format_ARGB32_Premultiplied, Client, 1, true},
        {"smaller than the field", QImage::Format_RGB32, QSize(210, 340), 1, true},
        {"16-bit RGB", QImage::Format_RGB16, Client, 1, false},
        {"straight ARGB", QImage::Format_ARGB32, Client, 1, false},
        {"two device pixels per pixel", QImage::Format_RGB32, Client * 2, 2, false},
    };
    for (const CopyTarget& target : targets) {
        SCOPED_TRACE(target.name);
        QImage image(target.size, target.format);
        image.setDevicePixelRatio(target.ratio);
        image.fill(unpainted);
        // copy() makes a deep copy, so the writing done by CopyFrame cannot reach the image it is
        // compared with.
        const QImage untouched = image.copy();
        ASSERT_EQ(CopyFrame(image, buffer, exposed), target.takesIt);
        if (!target.takesIt) {
            EXPECT_EQ(image, untouched);
            continue;
        }
        // Images of different formats do not compare equal, so the accepted formats are brought to
        // one before the comparison.
        const QImage shown = image.convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown.copy(0, 0, 20, 20), field.copy(0, 0, 20, 20));
        // Cut to the target, since copy() fills what lies outside an image with zeros. For the
        // target of 210 by 340 this leaves the 10 by 10 pixels at (200, 330).
        const QRect far = QRect(200, 330, 100, 100) & image.rect();
        EXPECT_EQ(shown.copy(far), field.copy(far));
        EXPECT_EQ(image.pixel(60, 150), unpainted.rgb()) << "between the places";
        // This matters for the premultiplied target, whose alpha byte is stored; an RGB32 image
        // reports 255 whatever the byte holds.
        EXPECT_EQ(qAlpha(image.pixel(5, 5)), 255);
    }
}

RedrawnPlaces PlacesOf(const std::vector<Rect>& rects) {
    RedrawnPlaces places;
    for (const Rect& rect : rects) {
        // at() throws when a case lists more places than the array holds, instead of writing past
        // its end.
        places.rects.at(places.count++) = rect;
    }
    return places;
}

// What a union per place makes, the toolkit's own way.
QRegion UnionOf(const RedrawnPlaces& places) {
    QRegion region;
    for (std::size_t i = 0; i < places.count; ++i) {
        const Rect& place = places.rects[i];
        // A rectangle without width or height adds nothing to a region, so an empty place drops
        // out here too.
        region += QRect(place.x, place.y, place.width, place.height);
    }
    return region;
}

std::vector<QRect> RectsOf(const QRegion& region) {
    return {region.begin(), region.end()};
}

// The expected rectangles follow the order of QRegion: bands from top to bottom, and from left to
// right within a band.
struct PlacesCase {
    const char* name;
    std::vector<Rect> places;
    std::vector<QRect> region; // the rectangles, in the region's own order
};

TEST(RegionOf, IsTheUnionOfThePlacesInTheRegionsOwnForm) {
    // In the staggered case the rows 0 to 4 hold only the left place, 5 to 9 both and 10 to 14
    // only the right one. That makes three bands, the middle one with two rectangles, so four in
    // all.
    const PlacesCase cases[] = {
        {"none", {}, {}},
        {"an empty place", {{5, 5, 0, 10}}, {}},
        {"one", {{3, 4, 10, 20}}, {QRect(3, 4, 10, 20)}},
        {"side by side, touching: one rectangle",
         {{10, 0, 5, 8}, {0, 0, 10, 8}},
         {QRect(0, 0, 15, 8)}},
        {"one on the other, touching: one rectangle",
         {{0, 8, 10, 8}, {0, 0, 10, 8}},
         {QRect(0, 0, 10, 16)}},
        {"one on the other with a gap",
         {{0, 0, 10, 8}, {0, 9, 10, 8}},
         {QRect(0, 0, 10, 8), QRect(0, 9, 10, 8)}},
        {"one inside the other", {{0, 0, 30, 30}, {10, 10, 5, 5}}, {QRect(0, 0, 30, 30)}},
        {"apart in one row, staggered",
         {{100, 5, 10, 10}, {0, 0, 10, 10}},
         {QRect(0, 0, 10, 5), QRect(0, 5, 10, 5), QRect(100, 5, 10, 5), QRect(100, 10, 10, 5)}},
        {"a cross",
         {{10, 0, 10, 30}, {0, 10, 30, 10}},
         {QRect(10, 0, 10, 10), QRect(0, 10, 30, 10), QRect(10, 20, 10, 10)}},
    };
    for (const PlacesCase& test : cases) {
        SCOPED_TRACE(test.name);
        const RedrawnPlaces places = PlacesOf(test.places);
        const QRegion region = RegionOf(places);
        EXPECT_EQ(RectsOf(region), test.region);
        EXPECT_EQ(region, UnionOf(places));
    }
}

TEST(RegionOf, MatchesTheUnionForManyPlacesAnywhereOnTheField) {
    // Drops and the player's places as play makes them, and the worst: all twelve.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(-5, FieldWidth), y(-5, FieldHeight);
    std::uniform_int_distribution<int> side(1, 40);
    std::uniform_int_distribution<std::size_t> count(1, RedrawnPlaces::Most);
    for (int round = 0; round < 3000; ++round) {
        std::vector<Rect> rects(count(random));
        for (Rect& rect : rects) {
            // Few distinct columns and rows, so that places often touch and line up.
            rect = {x(random) / 8 * 8, y(random) / 8 * 8, side(random) / 8 * 8 + 8,
                    side(random) / 4 * 4 + 4};
        }
        const RedrawnPlaces places = PlacesOf(rects);
        const QRegion region = RegionOf(places);
        const QRegion expected = UnionOf(places);
        ASSERT_EQ(RectsOf(region), RectsOf(expected)) << "round " << round;
        // Compared on its own, since a matching list of rectangles does not show that the bounds
        // match.
        ASSERT_EQ(region.boundingRect(), expected.boundingRect()) << "round " << round;
        // Regions made from it, as a flush makes them, come out the same as well.
        const QRegion clip(20, 30, 150, 200);
        ASSERT_EQ(RectsOf(region & clip), RectsOf(expected & clip)) << "round " << round;
        ASSERT_EQ(RectsOf(region - clip), RectsOf(expected - clip)) << "round " << round;
    }
}

} // namespace
} // namespace quarvel

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when it is
    // constructed. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
