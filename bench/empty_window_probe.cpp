// An empty Qt window of the game's size that prints the monotonic clock, in seconds,
// at its first paint: the yardstick for the game's start-up in measure_game.py.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QWidget>

namespace {

class EmptyWindow final : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
        std::fflush(stdout);
        std::_Exit(0);
    }
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setFixedSize(244, 375);
    window.show();
    return QApplication::exec();
}
