// The page's icons are committed, since its cross build cannot run make_icon: they must
// stay what make_icon makes from the standing sprite.
#include <gtest/gtest.h>
#include <string>

#include <QImage>
#include <QString>

namespace {

TEST(WebIcons, CommittedIconsAreWhatMakeIconMakes) {
    for (const char* name : {"icon-192.png", "icon-512.png", "icon-maskable-512.png"}) {
        const QImage committed(QString::fromStdString(std::string(QUARVEL_SOURCE_DIR) +
                                                      "/resources/web-icons/" + name));
        const QImage made(
            QString::fromStdString(std::string(QUARVEL_MADE_WEB_ICONS_DIR) + "/" + name));
        ASSERT_FALSE(made.isNull()) << name;
        EXPECT_EQ(committed.convertToFormat(QImage::Format_ARGB32),
                  made.convertToFormat(QImage::Format_ARGB32))
            << name << " differs from what make_icon makes; rebuild and run "
            << "'cmake --build <dir> --target update_resources'";
    }
}

} // namespace
