// A plain Qt window of the game's size with the game's three status texts along its
// bottom, that prints the monotonic clock, in seconds, once its first paint is done:
// the yardstick for the game's start-up in measure_game.py.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "bench/print_clock.h"

namespace {

// The game's field size and the status texts it shows at start (best score 0). This
// program links only the toolkit, so they are written out here.
constexpr int FieldWidth = 244;
constexpr int FieldHeight = 375;
constexpr int StatusPartCount = 3;
const char* const StatusTexts[StatusPartCount] = {"최고점수: 0 ", "점수: 0", "시간: 0 초"};

class PlainWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        {
            QPainter painter(this);
            painter.fillRect(rect(), palette().color(QPalette::Base));
            const int partWidth = width() / StatusPartCount;
            const int top = height() - fontMetrics().height();
            for (int part = 0; part < StatusPartCount; ++part) {
                painter.drawText(part * partWidth, top, partWidth, fontMetrics().height(),
                                 Qt::AlignLeft, QString::fromUtf8(StatusTexts[part]));
            }
        }
        PrintClockAndExit();
    }
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    PlainWindow window;
    window.setFixedSize(FieldWidth, FieldHeight);
    window.show();
    return QApplication::exec();
}
