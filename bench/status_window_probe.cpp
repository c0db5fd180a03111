// A plain Qt window of the game's size with a status bar showing the game's three
// status texts, printing the monotonic clock in seconds at its first paint: the
// yardstick for the game's start-up in measure_game.py, and with "stay" (open until it
// is killed) for its memory.
#include <cstring>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

#include "bench/print_clock.h"
#include "core/game_state.h"
#include "field/layout.h"
#include "field/texts.h"

namespace {

class StatusWindow final : public QWidget {
public:
    explicit StatusWindow(bool stay) : stay_(stay) {}

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        if (!stay_) {
            PrintClockAndExit();
        }
        if (!painted_) {
            painted_ = true;
            PrintClock();
        }
    }

private:
    bool stay_;
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    StatusWindow window(argc > 1 && std::strcmp(argv[1], "stay") == 0);
    window.setFixedSize(quarvel::FieldWidth, quarvel::FieldHeight);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto* status = new QStatusBar(&window);
    for (const std::string& text : quarvel::StatusTexts(quarvel::GameState{})) {
        status->addWidget(new QLabel(QString::fromStdString(text)), 1);
    }
    layout->addWidget(status);
    window.show();
    return QApplication::exec();
}
