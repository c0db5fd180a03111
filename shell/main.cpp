// Quarvel's entry: refuse politely without a graphical display, otherwise open the
// window and run until it is closed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>

#include "shell/main_window.h"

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

int main(int argc, char** argv) {
    if (!PlatformChosen(argc, argv)) {
        std::fputs("quarvel: needs a graphical display; neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set\n",
                   stderr);
        return 1;
    }
    // Whole device pixels per field pixel, so that the pictures stay crisp.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvel"));
    QApplication::setDesktopFileName(QStringLiteral("org.quarvel.Quarvel"));

    quarvel::MainWindow window(quarvel::DefaultShellServices());
    window.show();
    return QApplication::exec();
}
