// Start-up. Without a display the game says so in one line where the toolkit would
// abort; the font configuration is read on a thread of its own while the toolkit
// starts, so that the first frame is not kept waiting for it.
#include "qt/application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QRegularExpression>
#include <QStringList>

#include "qt/main_window.h"
#include "qt/music.h"
#include "qt/whole_scale.h"

namespace quarvel {
namespace {

// The toolkit's messages while it starts are held back. Should it find no platform it
// can open, it prints several lines and aborts; the game says why in one line, from
// the reasons the toolkit gave, and exits 1 instead. Once it has started they are
// passed on, except, where the player named no platform, its notes on one it skipped
// for the next in its own list (the Wayland plugin that is not installed, on a
// desktop that offers X as well).
class StartupMessages {
public:
    explicit StartupMessages(bool platformNamed) {
        platformNamed_ = platformNamed;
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
        for (const Held& held : held_) {
            if (!platformNamed_ && held.category == "qt.qpa.plugin") {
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

    // One held message as a reason the game could not start, or empty when it only
    // follows from another ("... even though it was found": the display failed).
    static QString Reason(const Held& held) {
        static const QRegularExpression noDisplay(
            QStringLiteral("^could not connect to display ?(.*)$"));
        static const QRegularExpression noPlugin(
            QStringLiteral("^Could not find the Qt platform plugin \"([^\"]*)\""));
        if (const QRegularExpressionMatch match = noDisplay.match(held.text); match.hasMatch()) {
            const QString name = match.captured(1).trimmed();
            return name.isEmpty()
                       ? QStringLiteral("no X display is named (DISPLAY is empty or not set)")
                       : QStringLiteral("cannot connect to the X display \"%1\"").arg(name);
        }
        if (const QRegularExpressionMatch match = noPlugin.match(held.text); match.hasMatch()) {
            return QStringLiteral("Qt's \"%1\" platform plugin is not installed")
                .arg(match.captured(1));
        }
        if (held.text.contains(QStringLiteral("even though it was found"))) {
            return {};
        }
        return held.text.simplified();
    }

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        held_.push_back({type, context.file != nullptr ? context.file : "", context.line,
                         context.function != nullptr ? context.function : "",
                         context.category != nullptr ? context.category : "", text});
        if (type != QtFatalMsg) {
            return;
        }
        QStringList reasons;
        for (std::size_t i = 0; i + 1 < held_.size(); ++i) {
            if (const QString reason = Reason(held_[i]); !reason.isEmpty()) {
                reasons.append(reason);
            }
        }
        if (reasons.isEmpty()) {
            reasons.append(text.section(QLatin1Char('\n'), 0, 0)); // the toolkit's own first line
        }
        std::fprintf(stderr, "quarvel: needs a graphical display; %s\n",
                     qPrintable(reasons.join(QStringLiteral(", and "))));
        std::_Exit(1);
    }

    static inline bool platformNamed_ = false;
    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
    bool released_ = false;
};

// Whether the player chose the platform (-platform, or QT_QPA_PLATFORM), rather than
// the toolkit from its own list.
bool PlatformNamed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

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
    // The environment is changed here, at the start of main, while this is the
    // process's one thread: no thread may read it while it changes.
    KeepScaleWhole();
    NameMusicStream();
    SendPixelsThroughTheSocket();
    std::thread fonts([] { FcInit(); });
    StartupMessages messages(PlatformNamed(argc, argv));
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
