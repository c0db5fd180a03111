// The main window in-process on Qt's offscreen platform: its set-up order, timers,
// status bar, pause overlay, death notice and key handling, with real Qt events.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "record/best_score.h"

#include "qt/main_window.h"
#include "qt/pause_overlay.h"
#include "qt/status_bar.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

using testing::TempFolder;

class Window : public ::testing::Test {
protected:
    Window() {
        std::filesystem::create_directories(folder.Path() / "Quarvel");
        testing::WriteBytes(ScoreFile(), "[RankScore]\nScore=7\n");
    }

    std::filesystem::path ScoreFile() const { return folder.Path() / "Quarvel" / "Score.ini"; }

    ShellServices Services() {
        return {[this] {
                    log.push_back("music");
                    return MusicNoTuneForTests;
                },
                [this] {
                    log.push_back("seed");
                    return 1u;
                },
                ScoreFile()};
    }

    void Make() {
        window = std::make_unique<MainWindow>(Services());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    StatusBar* Status() const { return window->findChild<StatusBar*>(); }
    PauseOverlay* Overlay() const { return window->findChild<PauseOverlay*>("PauseChild"); }

    void Key(Qt::Key key) { QTest::keyClick(window.get(), key); }

    // Runs `act` on the death notice as soon as it is open.
    static void WhenNoticeOpens(std::function<void(QMessageBox*)> act) {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            if (auto* notice = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                act(notice);
            }
        });
        poll->start();
    }

    // A drop placed where the next fall tick makes it touch the player.
    void DropOnThePlayer() {
        GameState& state = window->State();
        state.drops[0] = {state.playerX, HitLine - 2, 6, 1};
    }

    static constexpr int MusicNoTuneForTests = 1;
    TempFolder folder;
    std::vector<std::string> log;
    std::unique_ptr<MainWindow> window;
};

TEST_F(Window, CreationRunsEveryStepInOrder) {
    // Each observation is made from inside a step, so it sees what the earlier steps did.
    struct Seen {
        std::int32_t best = -1;
        bool overlay = false;
        bool overlayVisible = true;
        QRect overlayGeometry;
        bool sprites = true;
        bool statusBar = true;
        bool timers = true;
    };
    Seen atMusic;
    Seen atSeed;
    const auto look = [](Seen& seen) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("Quarvel")) {
                auto* made = static_cast<MainWindow*>(widget);
                auto* overlay = made->findChild<PauseOverlay*>("PauseChild");
                seen.best = made->State().best;
                seen.overlay = overlay != nullptr;
                seen.overlayVisible = overlay != nullptr && overlay->isVisibleTo(made);
                seen.overlayGeometry = overlay != nullptr ? overlay->geometry() : QRect();
                seen.sprites = !made->Sprites()[0].IsNull();
                seen.statusBar = made->findChild<StatusBar*>() != nullptr;
                seen.timers = made->Timers().IsActive(FrameTimer);
            }
        }
    };
    ShellServices services = Services();
    services.startMusic = [&] {
        log.push_back("music");
        look(atMusic);
        return 0;
    };
    services.seed = [&] {
        log.push_back("seed");
        look(atSeed);
        return 1u;
    };
    window = std::make_unique<MainWindow>(services);

    EXPECT_EQ(log, (std::vector<std::string>{"music", "seed"}));
    EXPECT_EQ(atMusic.best, 0) << "the best score is read after the music starts";
    EXPECT_FALSE(atMusic.overlay);
    EXPECT_EQ(atSeed.best, 7);
    EXPECT_TRUE(atSeed.overlay) << "the overlay is made before the generator is seeded";
    EXPECT_FALSE(atSeed.overlayVisible);
    EXPECT_EQ(atSeed.overlayGeometry, QRect(25, 100, 200, 100));
    EXPECT_FALSE(atSeed.sprites) << "the sprites load after seeding";
    EXPECT_FALSE(atSeed.statusBar);
    EXPECT_FALSE(atSeed.timers);

    EXPECT_FALSE(window->Sprites()[0].IsNull());
    EXPECT_NE(Status(), nullptr);
    for (int id = 0; id < TimerCount; ++id) {
        const bool permanent =
            id == FrameTimer || id == LeftTimer || id == RightTimer || id == RenderTimer;
        EXPECT_EQ(window->Timers().IsActive(id), permanent) << "timer " << id;
    }
    EXPECT_EQ(window->Timers().PeriodMs(FrameTimer), 100);
    EXPECT_EQ(window->Timers().PeriodMs(LeftTimer), 10) << "1 ms is raised to the 10 ms floor";
    EXPECT_EQ(window->Timers().PeriodMs(RightTimer), 10);
    EXPECT_EQ(window->Timers().PeriodMs(RenderTimer), 10);
    EXPECT_EQ(PhaseOf(window->State()), Phase::Idle);
}

TEST_F(Window, IsAFixedQuarvelWindowWithoutMaximise) {
    Make();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quarvel"));
    EXPECT_EQ(window->objectName(), QStringLiteral("Quarvel"));
    EXPECT_EQ(window->size(), QSize(244, 375));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(Window, BeforeTheFirstFrameTheFieldShowsTheWindowColour) {
    window = std::make_unique<MainWindow>(Services());
    const QImage shown = window->grab(QRect(0, 0, 244, 300)).toImage();
    const QRgb base = window->palette().color(QPalette::Base).rgb();
    for (int y = 0; y < shown.height(); y += 7) {
        for (int x = 0; x < shown.width(); x += 7) {
            ASSERT_EQ(shown.pixel(x, y), base) << x << "," << y;
        }
    }
}

TEST_F(Window, FieldFollowsTheSystemWindowColour) {
    Make();
    const auto corner = [&] { return window->grab(QRect(0, 0, 1, 1)).toImage().pixel(0, 0); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return corner() == window->palette().color(QPalette::Base).rgb(); }, 1000));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Base, QColor(0, 128, 0));
    window->setPalette(palette);
    EXPECT_TRUE(QTest::qWaitFor([&] { return corner() == qRgb(0, 128, 0); }, 1000));
}

TEST_F(Window, PlayTimersFollowSpacePauseResumeAndHit) {
    Make();
    const auto running = [&](std::initializer_list<int> ids) {
        for (const int id : ids) {
            if (!window->Timers().IsActive(id)) {
                return false;
            }
        }
        return true;
    };
    Key(Qt::Key_Space);
    EXPECT_TRUE(running({FallTimer, SpawnTimer, ClockTimer}));
    EXPECT_EQ(window->Timers().PeriodMs(FallTimer), 10);
    EXPECT_EQ(window->Timers().PeriodMs(SpawnTimer), 200);
    EXPECT_EQ(window->Timers().PeriodMs(ClockTimer), 1000);
    EXPECT_FALSE(window->Timers().IsActive(BlinkTimer));

    Key(Qt::Key_Space);
    EXPECT_EQ(PhaseOf(window->State()), Phase::Paused);
    EXPECT_EQ(window->Timers().PeriodMs(BlinkTimer), 1000);
    for (const int id : {FallTimer, SpawnTimer, ClockTimer}) {
        EXPECT_FALSE(window->Timers().IsActive(id));
    }

    Key(Qt::Key_Space);
    EXPECT_TRUE(running({FallTimer, SpawnTimer, ClockTimer}));
    EXPECT_FALSE(window->Timers().IsActive(BlinkTimer));

    WhenNoticeOpens([](QMessageBox* notice) { notice->close(); });
    DropOnThePlayer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->State().dead == 1; }, 2000));
    QTest::qWait(50);
    for (const int id : {FallTimer, SpawnTimer, ClockTimer, BlinkTimer}) {
        EXPECT_FALSE(window->Timers().IsActive(id)) << id;
    }
    EXPECT_TRUE(running({FrameTimer, LeftTimer, RightTimer, RenderTimer}));
}

TEST_F(Window, StatusBarHasThreePartsAndTheKoreanTexts) {
    Make();
    StatusBar* bar = Status();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->PartEdges(), (std::array<int, 3>{81, 162, 243}));
    EXPECT_EQ(bar->geometry().bottom(), window->height() - 1) << "along the bottom";
    EXPECT_EQ(bar->width(), 244);
    EXPECT_GT(bar->geometry().top(), PlayerY + 23) << "below the player's picture";
    EXPECT_EQ(bar->PartText(0), QString::fromUtf8("최고점수: 7 "));
    EXPECT_EQ(bar->PartText(1), QString::fromUtf8("점수: 0"));
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 0 초"));

    // Only a size event, a new game or a scored drop refreshes the texts.
    window->State().seconds = 5;
    QTest::qWait(150);
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 0 초"));
    LayoutStatusBar(bar, 0, window->State());
    EXPECT_EQ(bar->PartEdges(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(bar->PartRect(2).isEmpty());
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 5 초"));
    LayoutStatusBar(bar, 244, window->State());
    EXPECT_EQ(bar->PartEdges(), (std::array<int, 3>{81, 162, 243}));

    window->State().best = -12;
    Key(Qt::Key_Space);
    EXPECT_EQ(bar->PartText(0), QString::fromUtf8("최고점수: -12 "));
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 0 초")) << "a new game shows time 0";
}

TEST_F(Window, OverlayBlinksOncePerSecondWhilePausedAndResumeHidesIt) {
    Make();
    PauseOverlay* overlay = Overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), QRect(25, 100, 200, 100));
    EXPECT_EQ(overlay->ClientRect(), QRect(1, 1, 198, 98));
    EXPECT_EQ(overlay->TextAnchor(), QPoint(1 + 99, 1 + 49 - overlay->fontMetrics().height() / 2));
    EXPECT_FALSE(overlay->isVisible());

    Key(Qt::Key_Space);
    Key(Qt::Key_Space);
    QTest::qWait(700);
    EXPECT_FALSE(overlay->isVisible()) << "hidden for the first second";
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isVisible(); }, 1000));
    const QImage shown = overlay->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), overlay->palette().color(QPalette::WindowText).rgb());
    EXPECT_EQ(shown.pixel(5, 5), overlay->palette().color(QPalette::Base).rgb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->isVisible(); }, 1300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isVisible(); }, 1300));

    Key(Qt::Key_Space);
    EXPECT_FALSE(overlay->isVisible()) << "resume hides what the last blink showed";
    QTest::qWait(1200);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(Window, DeathNoticeIsModalKeepsTheFieldMovingAndTakesTheKeys) {
    Make();
    Key(Qt::Key_Space);
    window->State().best = 30;
    struct Seen {
        bool opened = false;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::Warning;
        bool buttonIcon = true;
        bool framesMoved = false;
        bool keysChangedNothing = false;
        std::string savedDuringNotice;
    } seen;
    WhenNoticeOpens([&](QMessageBox* notice) {
        seen.opened = true;
        seen.title = notice->windowTitle();
        seen.text = notice->text();
        seen.buttons = notice->standardButtons();
        seen.icon = notice->icon();
        seen.buttonIcon = !notice->button(QMessageBox::Ok)->icon().isNull();
        seen.savedDuringNotice = testing::ReadBytes(ScoreFile());

        const int frame = window->State().frame;
        const GameState before = window->State();
        // Keys through the window system: the notice's modality keeps them from the game.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right}) {
            QTest::keyPress(window->windowHandle(), key);
        }
        // Wait for a change rather than a fixed time: three frame ticks bring the
        // picture back to where it was.
        seen.framesMoved = QTest::qWaitFor([&] { return window->State().frame != frame; }, 2000);
        QTest::qWait(100);
        const GameState& after = window->State();
        seen.keysChangedNothing = after.dead == 1 && after.running == 0 && after.leftHeld == 0 &&
                                  after.rightHeld == 0 && after.playerX == before.playerX;
        notice->button(QMessageBox::Ok)->click();
    });
    DropOnThePlayer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.opened && window->State().dead == 1; }, 3000));
    QTest::qWait(50);

    EXPECT_EQ(seen.title, QString::fromUtf8("알림"));
    EXPECT_EQ(seen.text, QString::fromUtf8("죽었습니다. Space bar를 누르시면 재시작 합니다."));
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_FALSE(seen.buttonIcon);
    EXPECT_TRUE(seen.framesMoved) << "the field keeps being composed while the notice is open";
    EXPECT_TRUE(seen.keysChangedNothing);
    EXPECT_EQ(seen.savedDuringNotice, "[RankScore]\nScore=30\n")
        << "the best score is saved before the notice shows";
    EXPECT_EQ(PhaseOf(window->State()), Phase::Over);

    Key(Qt::Key_Space);
    EXPECT_EQ(PhaseOf(window->State()), Phase::Playing);
    EXPECT_EQ(window->State().playerX, PlayerStartX);
    for (const Drop& drop : window->State().drops) {
        EXPECT_EQ(drop.active, 0);
    }
}

TEST_F(Window, AutoRepeatedPressesCountAndAutoRepeatedReleasesDoNot) {
    Make();
    Key(Qt::Key_Space);
    const auto send = [&](QEvent::Type type, Qt::Key key, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(window.get(), &event);
    };
    std::vector<Phase> phases;
    for (int repeat = 0; repeat < 3; ++repeat) {
        send(QEvent::KeyPress, Qt::Key_Space, true);
        phases.push_back(PhaseOf(window->State()));
    }
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::Paused, Phase::Playing, Phase::Paused}));

    send(QEvent::KeyPress, Qt::Key_Left, false);
    send(QEvent::KeyRelease, Qt::Key_Left, true);
    send(QEvent::KeyPress, Qt::Key_Left, true);
    EXPECT_EQ(window->State().leftHeld, 1);
    send(QEvent::KeyRelease, Qt::Key_Left, false);
    EXPECT_EQ(window->State().leftHeld, 0);

    send(QEvent::KeyPress, Qt::Key_Escape, false);
    send(QEvent::KeyPress, Qt::Key_A, false);
    EXPECT_EQ(PhaseOf(window->State()), Phase::Paused);
}

TEST_F(Window, HeldArrowMovesThePlayerAtTheTimerFloor) {
    Make();
    QTest::keyPress(window.get(), Qt::Key_Left);
    QTest::qWait(300);
    QTest::keyRelease(window.get(), Qt::Key_Left);
    const std::int32_t x = window->State().playerX;
    EXPECT_LT(x, PlayerStartX - 3 * 10) << "about 3 pixels every 10 ms";
    EXPECT_GE(x, 0);
    QTest::qWait(100);
    EXPECT_EQ(window->State().playerX, x) << "released: it stands";
}

TEST_F(Window, ClosingDuringAGameSavesNothing) {
    Make();
    Key(Qt::Key_Space);
    window->State().best = 99;
    window->close();
    window.reset();
    EXPECT_EQ(testing::ReadBytes(ScoreFile()), "[RankScore]\nScore=7\n");
}

TEST(ScoreLocation, FollowsXdgDataHomeThenHome) {
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("XDG_DATA_HOME", "/data/here");
    EXPECT_EQ(ScoreFilePath(), std::filesystem::path("/data/here/Quarvel/Score.ini"));
    qputenv("XDG_DATA_HOME", "relative/is/ignored");
    qputenv("HOME", "/home/player");
    EXPECT_EQ(ScoreFilePath(),
              std::filesystem::path("/home/player/.local/share/Quarvel/Score.ini"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ScoreFilePath(),
              std::filesystem::path("/home/player/.local/share/Quarvel/Score.ini"));
    qputenv("XDG_DATA_HOME", oldXdg);
    qputenv("HOME", oldHome);
    if (oldXdg.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    }
}

TEST(VirtualKeys, OnlySpaceAndTheArrowsHaveCodes) {
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Space), 32);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Left), 37);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Right), 39);
    for (const int other :
         {int(Qt::Key_Up), int(Qt::Key_Down), int(Qt::Key_Return), int(Qt::Key_A)}) {
        EXPECT_EQ(VirtualKeyOf(other), 0);
    }
}

} // namespace
} // namespace quarvel

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
