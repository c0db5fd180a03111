// Start-up. The music is started and the font configuration read on threads of their
// own while the toolkit starts, so that the first frame is not kept waiting for them.
#include "qt/application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <thread>

#include <QApplication>

#include "audio/music.h"
#include "qt/main_window.h"

namespace quarvel {
namespace {

bool PlatformChosen(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int RunQuarvel(int argc, char** argv, const std::function<void(QWidget&)>& beforeShow) {
    if (!PlatformChosen(argc, argv)) {
        std::fputs("quarvel: needs a graphical display; neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set\n",
                   stderr);
        return 1;
    }
    PrepareMusic();
    std::thread fonts([] { FcInit(); });
    // Whole device pixels per field pixel, so that the pictures stay crisp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvel"));
    QApplication::setDesktopFileName(QStringLiteral("org.quarvel.Quarvel"));
    fonts.join();

    MainWindow window(DefaultShellServices());
    if (beforeShow) {
        beforeShow(window);
    }
    window.show();
    return QApplication::exec();
}

} // namespace quarvel
