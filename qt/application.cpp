// Start-up. Without a display the game says so in one line before the toolkit could
// abort; the font configuration is read on a thread of its own while the toolkit
// starts, so that the first frame is not kept waiting for it.
#include "qt/application.h"

#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "qt/display_check.h"
#include "qt/main_window.h"
#include "qt/music.h"
#include "qt/whole_scale.h"

namespace quarvel {
namespace {

// The toolkit's messages while it starts are held back: should it find no platform
// after all, it would print several lines and abort, and the game prints its one line
// and exits 1 instead. Once it has started they are passed on, except its notes on a
// platform it skipped for the next in its own list (the Wayland plugin that is not
// installed, on a desktop that offers X as well).
class StartupMessages {
public:
    StartupMessages(std::vector<std::string> platforms, bool named) {
        platforms_ = std::move(platforms);
        named_ = named;
        previous_ = qInstallMessageHandler(&Hold);
    }
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;
    ~StartupMessages() { Release(); }

    void Release() {
        if (released_) {
            return;
        }
        released_ = true;
        qInstallMessageHandler(previous_);
        const bool skippedOne = !named_ && !platforms_.empty() &&
                                QGuiApplication::platformName().toStdString() != platforms_[0];
        for (const Held& held : held_) {
            if (skippedOne && held.category == "qt.qpa.plugin") {
                continue;
            }
            const QMessageLogContext context(held.file.c_str(), held.line, held.function.c_str(),
                                             held.category.c_str());
            if (previous_ != nullptr) {
                previous_(held.type, context, held.text);
            } else {
                std::fprintf(stderr, "%s\n",
                             qPrintable(qFormatLogMessage(held.type, context, held.text)));
            }
        }
        held_.clear();
    }

private:
    struct Held {
        QtMsgType type;
        std::string file;
        int line;
        std::string function;
        std::string category;
        QString text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            std::string tried;
            for (const std::string& platform : platforms_) {
                tried += (tried.empty() ? "" : ", ") + platform;
            }
            std::fprintf(stderr,
                         "quarvel: needs a graphical display; the toolkit could open none "
                         "(tried: %s)\n",
                         tried.c_str());
            std::_Exit(1);
        }
        held_.push_back({type, context.file != nullptr ? context.file : "", context.line,
                         context.function != nullptr ? context.function : "",
                         context.category != nullptr ? context.category : "", text});
    }

    static inline std::vector<std::string> platforms_;
    static inline bool named_ = false;
    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
    bool released_ = false;
};

// The field changes a few small places every frame. Through shared memory the X
// connection waits for the server to finish each transfer before the next paint may
// begin, a round trip a frame; sending the changed pixels down the socket costs less.
// The toolkit has no call for this, only its variable; left as it is where the player
// has set it.
void SendPixelsThroughTheSocket() {
    ::setenv("QT_XCB_NO_MITSHM", "1", 0);
}

} // namespace

int RunQuarvel(int argc, char** argv, const std::function<void(QWidget&)>& beforeShow) {
    if (const std::string problem = DisplayProblem(argc, argv); !problem.empty()) {
        std::fprintf(stderr, "quarvel: needs a graphical display; %s\n", problem.c_str());
        return 1;
    }
    // The environment is changed here, at the start of main, while this is the
    // process's one thread: no thread may read it while it changes.
    KeepScaleWhole();
    NameMusicStream();
    SendPixelsThroughTheSocket();
    std::thread fonts([] { FcInit(); });
    StartupMessages messages(PlatformsToTry(argc, argv), PlatformNamed(argc, argv));
    QApplication app(argc, argv);
    messages.Release();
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
