// The main window in-process on Qt's offscreen platform: its set-up order, timers,
// status bar, pause overlay, death notice and key handling, with real Qt events.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "field/layout.h"
#include "qt/game_icon.h"
#include "qt/main_window.h"
#include "qt/paint_frame.h"
#include "qt/pause_overlay.h"
#include "qt/status_bar.h"
#include "record/best_score.h"

#include "support/permanent_timers.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

using testing::TempFolder;

const QRect OverlayRect(PauseOverlayRect.x, PauseOverlayRect.y, PauseOverlayRect.width,
                        PauseOverlayRect.height);
// With the field's width of 244 the parts end at 81, 162 and 243: the last one short of the
// right edge; with no width (minimised) all three end at 0.
constexpr std::array<int, StatusPartCount> EdgesAtFieldWidth = {81, 162, 243};
constexpr std::array<int, StatusPartCount> EdgesAtNoWidth = {0, 0, 0};

// Records the ticks of some of the window's timers, and the showing and hiding of
// any widget it also watches, in the order they happen.
class EventLog : public QObject {
public:
    // The callback captures `this`, so the destructor hands the window nullptr to drop it. That
    // means the log has to be destroyed before the window: the tests keep it as a local, while the
    // window is a member of the fixture and outlives the test body.
    EventLog(MainWindow* window, std::vector<int> timers)
        : window_(window), timers_(std::move(timers)) {
        window_->WatchTicks([this](int id) {
            // Ticks of timers that were not asked for are dropped, so a test can compare the whole
            // list of entries without knowing which other timers happen to run.
            if (std::find(timers_.begin(), timers_.end(), id) != timers_.end()) {
                ++ticks_[id];
                Note(id == BlinkTimer ? "blink" : "tick " + std::to_string(id));
            }
        });
    }
    ~EventLog() override { window_->WatchTicks(nullptr); }

    std::vector<std::string> entries;

    void Note(const std::string& entry) { entries.push_back(entry); }
    void Clear() {
        entries.clear();
        ticks_.clear();
    }
    // The count is checked first because at() throws for a missing id: a timer that has not ticked
    // since the last Clear() gives 0.
    int Ticks(int id) const { return ticks_.count(id) ? ticks_.at(id) : 0; }

protected:
    // The window's own showing and hiding is left out, and false is returned so that the watched
    // widget still receives the event it would get without the log.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ && event->type() == QEvent::Show) {
            Note("show");
        } else if (watched != window_ && event->type() == QEvent::Hide) {
            Note("hide");
        }
        return false;
    }

private:
    MainWindow* window_;
    std::vector<int> timers_;
    std::map<int, int> ticks_;
};

// Watches the window being made: each call of a service and each child added to the
// window is a moment at which the steps done so far are looked at.
class CreationWatch : public QObject {
public:
    // The steps in the order the window takes them; those with a moment of their own
    // (the music, the seed, the two children) are named when they happen, the others
    // when they are first seen done.
    std::vector<std::string> steps;
    // Kept as bare addresses because a ChildAdded event can arrive while the child's constructor
    // is still running, when its real class cannot be asked for yet. The test compares them with
    // the finished widgets later.
    std::vector<const QObject*> children;

    // Steps seen to be done go in before the caller's own step, since they were finished when the
    // moment came. In the expected run the music call records "window" and "music", the first
    // child "best score" and "child 1", the seed call "seed", the second child "sprites" and
    // "child 2", and the last look "timers". An empty name only takes a look.
    void Moment(const std::string& own) {
        const MainWindow* made = Found();
        Saw("window", made != nullptr);
        if (made != nullptr) {
            Saw("best score", made->State().best == ScoreInFile);
            Saw("sprites", !made->Sprites()[StandingSprite].IsNull());
            Saw("timers", made->Timers().IsActive(FrameTimer));
        }
        if (!own.empty()) {
            steps.push_back(own);
        }
    }

    // The fixture writes this number to the score file. It has to differ from the best score a
    // window starts with, or the reading of the file would be seen as done too early.
    static constexpr std::int32_t ScoreInFile = 7;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sits on the application, since there is no window to attach it to beforehand,
        // so it sees the events of all objects and has to pick out those sent to the window
        // itself.
        if (event->type() == QEvent::ChildAdded && watched == Found()) {
            children.push_back(static_cast<QChildEvent*>(event)->child());
            Moment("child " + std::to_string(children.size()));
        }
        return false;
    }

private:
    // The window is recognised by its object name, which is also what the cast relies on. Until
    // the name is set the result is null, and a moment then records no more than its own step.
    static MainWindow* Found() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("Quarvel")) {
                return static_cast<MainWindow*>(widget);
            }
        }
        return nullptr;
    }

    // A finished step is still finished at each later moment, so it is added the first time only
    // and keeps the place at which it was first seen.
    void Saw(const std::string& step, bool done) {
        if (done && std::find(steps.begin(), steps.end(), step) == steps.end()) {
            steps.push_back(step);
        }
    }
};

class Window : public ::testing::Test {
protected:
    // The folder and the score file must be there before a window is made, because the window
    // reads its best score while it is being constructed.
    Window() {
        std::filesystem::create_directories(folder.Path() / "Quarvel");
        testing::WriteBytes(
            ScoreFile(), "[RankScore]\nScore=" + std::to_string(CreationWatch::ScoreInFile) + "\n");
    }

    std::filesystem::path ScoreFile() const { return folder.Path() / "Quarvel" / "Score.ini"; }

    // The music is replaced by a log entry, so these tests need no sound, and the seed is fixed at
    // 1, so it does not differ from run to run.
    ShellServices Services() {
        return {[this] { log.push_back("music"); },
                [this] {
                    log.push_back("seed");
                    return 1u;
                },
                ScoreFile()};
    }

    // Waits until the window is exposed, because the tests that follow read what has reached the
    // screen. Tests about construction alone skip this and make the window themselves.
    void Make() {
        window = std::make_unique<MainWindow>(Services());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    StatusBar* Status() const { return window->findChild<StatusBar*>(); }
    // What has reached the window's backing store in `area`, and what a painter paints
    // there from the widgets.
    QImage Shown(const QRect& area) const {
        // The grab covers the whole window, so `area` is cut out afterwards, in window
        // coordinates. Both this and Painted() convert to the same format, so that a comparison
        // turns on the colours and not on how the two images store them.
        return window->screen()
            ->grabWindow(window->winId())
            .toImage()
            .copy(area)
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage Painted(const QRect& area) const {
        return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    }
    PauseOverlay* Overlay() const { return window->findChild<PauseOverlay*>("PauseChild"); }

    // A click is a press followed by a release, so an arrow sent this way is no longer held when
    // the call returns. Tests that need a held arrow send the press by itself.
    void Key(Qt::Key key) { QTest::keyClick(window.get(), key); }

    // Runs `act` on the death notice as soon as it is open.
    static void WhenNoticeOpens(std::function<void(QMessageBox*)> act) {
        // This has to be called before the hit, as the test's own code is busy waiting when the
        // notice appears. Until the active modal widget is a message box the cast gives null and
        // the polling goes on.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            if (auto* notice = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Stopped before the action runs, because an action may itself wait in the event
                // loop, and a timer still running there would find the same notice and start the
                // action again.
                poll->stop();
                poll->deleteLater();
                act(notice);
            }
        });
        poll->start();
    }

    // A drop placed where the next fall tick makes it touch the player.
    void DropOnThePlayer() {
        // Taking the player's own x puts the drop straight above it, two units short of HitLine.
        // It overwrites slot 0, and it needs a game in progress, since the fall timer does not run
        // in the other phases.
        GameState& state = window->State();
        state.drops[0] = {state.playerX, HitLine - 2, 6, 1};
    }

    TempFolder folder;
    std::vector<std::string> log;
    // Declared last so that it is destroyed first: the window's services write to `log` and its
    // score file lies in `folder`.
    std::unique_ptr<MainWindow> window;
};

TEST_F(Window, CreationRunsEveryStepInOrder) {
    CreationWatch watch;
    qApp->installEventFilter(&watch);
    ShellServices services = Services();
    // The two services are swapped for ones that report a moment, which gives a look at the window
    // between steps that send no event of their own.
    services.startMusic = [&] { watch.Moment("music"); };
    services.seed = [&] {
        watch.Moment("seed");
        return 1u;
    };
    window = std::make_unique<MainWindow>(services);
    qApp->removeEventFilter(&watch);
    // One more look after the constructor has returned, which is what catches a step taken after
    // the last child was added: here, the starting of the timers.
    watch.Moment("");

    // The children are named for what they turned out to be.
    ASSERT_EQ(watch.children.size(), 2u);
    // A child that is not the expected widget becomes "?", so the comparison below fails and
    // prints the whole order instead of stopping here.
    const std::string overlay = watch.children[0] == Overlay() ? "pause overlay" : "?";
    const std::string status = watch.children[1] == Status() ? "status bar" : "?";
    for (std::string& step : watch.steps) {
        step = step == "child 1" ? overlay : step == "child 2" ? status : step;
    }
    EXPECT_EQ(watch.steps,
              (std::vector<std::string>{"window", "music", "best score", "pause overlay", "seed",
                                        "sprites", "status bar", "timers"}));

    // The window has not been shown, so isVisible() would be false for any child. isVisibleTo()
    // asks whether the overlay would appear once its parent does.
    EXPECT_FALSE(Overlay()->isVisibleTo(window.get()));
    EXPECT_EQ(Overlay()->geometry(), OverlayRect);
    for (int id = 0; id < TimerCount; ++id) {
        EXPECT_EQ(window->Timers().IsActive(id), testing::IsPermanent(id)) << "timer " << id;
    }
    for (const testing::PermanentTimer& timer : testing::PermanentTimers) {
        EXPECT_EQ(window->Timers().PeriodMs(timer.id), timer.runsMs) << "timer " << timer.id;
    }
    EXPECT_EQ(PhaseOf(window->State()), Phase::Idle);
}

TEST_F(Window, IsAFixedQuarvelWindowWithoutMaximise) {
    Make();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quarvel"));
    EXPECT_EQ(window->objectName(), QStringLiteral("Quarvel"));
    EXPECT_EQ(window->size(), QSize(FieldWidth, FieldHeight));
    // Equal smallest and largest sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(Window, BeforeTheFirstFrameTheFieldShowsTheWindowColour) {
    // Made without Make(), which would run the event loop and let a frame tick compose the field.
    // The area ends at PlayerY, above the player's picture, and each seventh pixel in both
    // directions is enough of a sample.
    window = std::make_unique<MainWindow>(Services());
    const QImage shown = window->grab(QRect(0, 0, FieldWidth, PlayerY)).toImage();
    const QRgb base = window->palette().color(QPalette::Base).rgb();
    for (int y = 0; y < shown.height(); y += 7) {
        for (int x = 0; x < shown.width(); x += 7) {
            ASSERT_EQ(shown.pixel(x, y), base) << x << "," << y;
        }
    }
}

TEST_F(Window, FieldFollowsTheSystemWindowColour) {
    Make();
    // Grabs anew on each call, so the waits below see the field as it is after each pass of the
    // event loop. The first wait sets a known starting colour before the palette is changed.
    const auto corner = [&] { return window->grab(QRect(0, 0, 1, 1)).toImage().pixel(0, 0); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return corner() == window->palette().color(QPalette::Base).rgb(); }, 1000));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Base, QColor(0, 128, 0));
    window->setPalette(palette);
    EXPECT_TRUE(QTest::qWaitFor([&] { return corner() == qRgb(0, 128, 0); }, 1000));
}

TEST_F(Window, FramesReachTheWindowAsAPainterWouldPaintThem) {
    Make();
    Key(Qt::Key_Space);
    // An arrow's press and release let the window see the drop put there.
    window->State().drops[0] = {40, 210, 1, 1};
    Key(Qt::Key_Left);
    // The frames of these ticks go to the screen at once (nothing is over the drop);
    // pausing then holds the drop still for the comparison (the pause box is above
    // this band).
    QTest::qWait(60);
    Key(Qt::Key_Space);
    QTest::qWait(30);
    // The drop was put at 210, so a value above 212 proves that it really fell and that the
    // picture compared below is not the one from before the ticks.
    ASSERT_GT(window->State().drops[0].y, 212);
    const QRect band(0, 200, FieldWidth, 100);
    const QImage shown = Shown(band);
    EXPECT_EQ(shown, Painted(band));
    // The drop is there where it has fallen to, not where it was put.
    const QRgb base = window->palette().color(QPalette::Base).rgb();
    // The image starts at the band's top, so a drop at 220 has its top in image row 20. Row 25 is
    // then searched over 20 columns, and one pixel that differs from the background is enough. The
    // band starts at x 0, so the columns need no shift.
    const int y = window->State().drops[0].y - band.y();
    bool dropShown = false;
    for (int x = 40; x < 60; ++x) {
        dropShown = dropShown || shown.pixel(x, y + 5) != base;
    }
    EXPECT_TRUE(dropShown);
}

TEST_F(Window, AFrameUnderThePauseBoxLeavesTheBoxDrawnOverIt) {
    Make();
    Key(Qt::Key_Space);
    Key(Qt::Key_Space);
    // The box shows at a blink tick and hides at the next, a second later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Overlay()->isVisible(); }, 2000));
    // Gives the overlay time to be painted on the screen after it has become visible, so that the
    // drop is composed under a box that is already drawn.
    QTest::qWait(50);
    // A drop put under the box while paused (an arrow's press and release let the
    // window see it), composed there by the next frame: the box must stay over it.
    window->State().drops[0] = {100, 140, 1, 1};
    Key(Qt::Key_Left);
    QTest::qWait(50);
    EXPECT_EQ(Shown(OverlayRect), Painted(OverlayRect));
    // The strip from the left edge up to the column before the box. It shows that the frame was
    // still brought to the screen beside the box and was not simply held back.
    const QRect besideTheBox(0, 0, OverlayRect.left(), FieldHeight);
    EXPECT_EQ(Shown(besideTheBox), Painted(besideTheBox));
}

// Walks through the phases: playing runs the fall, spawn and clock timers, pausing swaps them for
// the blink timer, resuming swaps back, and a hit stops all four while the permanent timers go on.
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
    EXPECT_EQ(window->Timers().PeriodMs(FallTimer), TimerPeriodMs[FallTimer]);
    EXPECT_EQ(window->Timers().PeriodMs(SpawnTimer), TimerPeriodMs[SpawnTimer]);
    EXPECT_EQ(window->Timers().PeriodMs(ClockTimer), TimerPeriodMs[ClockTimer]);
    EXPECT_FALSE(window->Timers().IsActive(BlinkTimer));

    Key(Qt::Key_Space);
    EXPECT_EQ(PhaseOf(window->State()), Phase::Paused);
    EXPECT_EQ(window->Timers().PeriodMs(BlinkTimer), TimerPeriodMs[BlinkTimer]);
    for (const int id : {FallTimer, SpawnTimer, ClockTimer}) {
        EXPECT_FALSE(window->Timers().IsActive(id));
    }

    Key(Qt::Key_Space);
    EXPECT_TRUE(running({FallTimer, SpawnTimer, ClockTimer}));
    EXPECT_FALSE(window->Timers().IsActive(BlinkTimer));

    // Set up before the drop is placed, so that the notice is closed as soon as it opens and the
    // wait below can finish.
    WhenNoticeOpens([](QMessageBox* notice) { notice->close(); });
    DropOnThePlayer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->State().dead == 1; }, 2000));
    QTest::qWait(50);
    for (const int id : {FallTimer, SpawnTimer, ClockTimer, BlinkTimer}) {
        EXPECT_FALSE(window->Timers().IsActive(id)) << id;
    }
    for (const testing::PermanentTimer& timer : testing::PermanentTimers) {
        EXPECT_TRUE(window->Timers().IsActive(timer.id)) << timer.id;
    }
}

TEST_F(Window, StatusBarHasThreePartsAndTheKoreanTexts) {
    Make();
    StatusBar* bar = Status();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->PartEdges(), EdgesAtFieldWidth);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a bar that
    // touches the lower edge of a window 300 high ends at 299.
    EXPECT_EQ(bar->geometry().bottom(), window->height() - 1) << "along the bottom";
    EXPECT_EQ(bar->width(), FieldWidth);
    EXPECT_GT(bar->geometry().top(), PlayerY + window->Sprites()[StandingSprite].Height())
        << "below the player's picture";
    EXPECT_EQ(bar->PartText(0), QString::fromUtf8("최고점수: 7 "));
    EXPECT_EQ(bar->PartText(1), QString::fromUtf8("점수: 0"));
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 0 초"));

    // Only a size event, a new game or a scored drop refreshes the texts.
    window->State().seconds = 5;
    // The state is changed behind the window's back, and 150 ms of running timers must leave the
    // old text standing: the ticks alone do not refresh the bar.
    QTest::qWait(150);
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 0 초"));
    // Laying the bar out also rewrites its texts, which is why the 5 seconds set above appear now,
    // although the parts have no width to show them in.
    LayoutStatusBar(bar, 0, window->State());
    EXPECT_EQ(bar->PartEdges(), EdgesAtNoWidth);
    EXPECT_TRUE(bar->PartRect(2).isEmpty());
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 5 초"));
    LayoutStatusBar(bar, FieldWidth, window->State());
    EXPECT_EQ(bar->PartEdges(), EdgesAtFieldWidth);

    // A negative best shows that the number is written with its sign, and that starting a game
    // resets the time but keeps the best score.
    window->State().best = -12;
    Key(Qt::Key_Space);
    EXPECT_EQ(bar->PartText(0), QString::fromUtf8("최고점수: -12 "));
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 0 초")) << "a new game shows time 0";
}

TEST_F(Window, OverlayBlinksOnEachBlinkTickWhilePausedAndResumeHidesIt) {
    Make();
    PauseOverlay* overlay = Overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), OverlayRect);
    // A one-pixel border; "PAUSE" centred on x, its top half a character above the middle.
    const QRect client(1, 1, PauseOverlayRect.width - 2, PauseOverlayRect.height - 2);
    // As an example, a box of 100 by 40 has a client area of 98 by 38 starting at (1, 1). With a
    // font 16 high the anchor is then at x 1 + 49 = 50 and y 1 + 19 - 8 = 12.
    EXPECT_EQ(overlay->ClientRect(), client);
    EXPECT_EQ(overlay->TextAnchor(),
              QPoint(client.left() + client.width() / 2,
                     client.top() + client.height() / 2 - overlay->fontMetrics().height() / 2));
    EXPECT_FALSE(overlay->isVisible());

    // One record of the blink ticks and of the overlay's showing and hiding, in order.
    EventLog log(window.get(), {BlinkTimer});
    overlay->installEventFilter(&log);
    Key(Qt::Key_Space);
    Key(Qt::Key_Space);
    log.Note("paused");
    EXPECT_EQ(window->Timers().PeriodMs(BlinkTimer), TimerPeriodMs[BlinkTimer]);
    // An odd number leaves the overlay showing: shown, hidden, shown. The grab below then has a
    // visible box to look at, and the resume has something to hide.
    constexpr int Blinks = 3;
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Ticks(BlinkTimer) == Blinks; },
                                (Blinks + 2) * TimerPeriodMs[BlinkTimer]));
    const QImage shown = overlay->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), overlay->palette().color(QPalette::WindowText).rgb());
    EXPECT_EQ(shown.pixel(5, 5), overlay->palette().color(QPalette::Base).rgb());

    Key(Qt::Key_Space);
    // Noted after the key has been handled, so "hide" standing before "resumed" means that the key
    // press itself hid the box and no later tick was needed.
    log.Note("resumed");
    // This wait is meant to run out: two whole blink periods must pass without a fourth tick.
    EXPECT_FALSE(QTest::qWaitFor([&] { return log.Ticks(BlinkTimer) > Blinks; },
                                 2 * TimerPeriodMs[BlinkTimer]))
        << "no blink after the resume";
    EXPECT_EQ(log.entries, (std::vector<std::string>{"paused", "blink", "show", "blink", "hide",
                                                     "blink", "show", "hide", "resumed"}))
        << "hidden until the first tick, then shown and hidden by turns; resume hides it";
}

TEST_F(Window, DeathNoticeIsModalKeepsTheFieldMovingAndTakesTheKeys) {
    Make();
    Key(Qt::Key_Space);
    window->State().best = 30;
    // Filled in while the notice is open and checked after it has closed. The starting values are
    // the opposite of what is expected, so a callback that never ran cannot pass.
    struct Seen {
        bool opened = false;
        QString title;
        QString text;
        QStringList buttons;
        bool answersReturnAndEscape = false;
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
        const QList<QAbstractButton*> buttons = notice->buttons();
        for (const QAbstractButton* button : buttons) {
            seen.buttons << button->text();
            seen.buttonIcon = !button->icon().isNull();
        }
        // The size is tested first, so front() is not called on an empty list. With a single
        // button that is both the default and the escape button, Return and Escape both close the
        // notice.
        seen.answersReturnAndEscape = buttons.size() == 1 &&
                                      notice->defaultButton() == buttons.front() &&
                                      notice->escapeButton() == buttons.front();
        seen.icon = notice->icon();
        seen.savedDuringNotice = testing::ReadBytes(ScoreFile());

        const int frame = window->State().frame;
        // A copy, because the state goes on changing while the callback waits. `after` below is a
        // reference and so shows the values at the time of the checks.
        const GameState before = window->State();
        // Keys through the window system: the notice's modality keeps them from the game.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Left, Qt::Key_Right}) {
            QTest::keyPress(window->windowHandle(), key);
        }
        // Wait for a change rather than a fixed time: three frame ticks bring the
        // picture back to where it was.
        seen.framesMoved = QTest::qWaitFor([&] { return window->State().frame != frame; }, 2000);
        // Some more time after the picture has moved, so that a key which did get through would
        // have had ticks in which to move the player.
        QTest::qWait(100);
        const GameState& after = window->State();
        seen.keysChangedNothing = after.dead == 1 && after.running == 0 && after.leftHeld == 0 &&
                                  after.rightHeld == 0 && after.playerX == before.playerX;
        notice->buttons().front()->click();
    });
    DropOnThePlayer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.opened && window->State().dead == 1; }, 3000));
    QTest::qWait(50);

    EXPECT_EQ(seen.title, QString::fromUtf8("알림"));
    EXPECT_EQ(seen.text, QString::fromUtf8("죽었습니다. Space bar를 누르시면 재시작 합니다."));
    // The expected text is read from a real OK button, so the check holds whatever text the style
    // or the translation in use gives it.
    EXPECT_EQ(seen.buttons, QStringList{QMessageBox(QMessageBox::NoIcon, {}, {}, QMessageBox::Ok)
                                            .button(QMessageBox::Ok)
                                            ->text()})
        << "one button, the standard OK's text";
    EXPECT_TRUE(seen.answersReturnAndEscape);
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
    // The drop that hit the player must be gone as well, or the new game could begin with another
    // hit.
    for (const Drop& drop : window->State().drops) {
        EXPECT_EQ(drop.active, 0);
    }
}

TEST_F(Window, AHitKeepsTheHigherBestAnotherGameSavedAndTheNextRefreshShowsIt) {
    Make();
    Key(Qt::Key_Space);
    // Written after the window has read 7, as a second game running beside it would do. The hit
    // therefore has to look at the file again and not trust the value it read at the start.
    testing::WriteBytes(ScoreFile(), "[RankScore]\nScore=16\n");
    std::string saved;
    std::int32_t bestAtNotice = 0;
    WhenNoticeOpens([&](QMessageBox* notice) {
        saved = testing::ReadBytes(ScoreFile());
        bestAtNotice = window->State().best;
        notice->buttons().front()->click();
    });
    DropOnThePlayer();
    // The text starts empty and is filled from the notice's callback, so it also serves as the
    // sign that the notice has opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saved.empty(); }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(saved, "[RankScore]\nScore=16\n") << "the game's lower best, 7, is not written";
    EXPECT_EQ(bestAtNotice, 16);
    EXPECT_EQ(Status()->PartText(0), QString::fromUtf8("최고점수: 7 "))
        << "the status bar changes at its next refresh";
    Key(Qt::Key_Space);
    EXPECT_EQ(Status()->PartText(0), QString::fromUtf8("최고점수: 16 "));
}

TEST_F(Window, AutoRepeatedPressesCountAndAutoRepeatedReleasesDoNot) {
    Make();
    Key(Qt::Key_Space);
    // The events are made by hand because the repeat flag has to be chosen for each one.
    // sendEvent() delivers them at once, so the state can be read on the next line.
    const auto send = [&](QEvent::Type type, Qt::Key key, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(window.get(), &event);
    };
    std::vector<Phase> phases;
    for (int repeat = 0; repeat < 3; ++repeat) {
        send(QEvent::KeyPress, Qt::Key_Space, true);
        phases.push_back(PhaseOf(window->State()));
    }
    // The game was already playing, so three repeated presses pause, resume and pause again.
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::Paused, Phase::Playing, Phase::Paused}));

    send(QEvent::KeyPress, Qt::Key_Left, false);
    // Some systems report a held key as pairs of release and press. If the repeated release
    // counted, the arrow would be let go and taken up again while the finger stays on it.
    send(QEvent::KeyRelease, Qt::Key_Left, true);
    send(QEvent::KeyPress, Qt::Key_Left, true);
    EXPECT_EQ(window->State().leftHeld, 1);
    send(QEvent::KeyRelease, Qt::Key_Left, false);
    EXPECT_EQ(window->State().leftHeld, 0);

    send(QEvent::KeyPress, Qt::Key_Escape, false);
    send(QEvent::KeyPress, Qt::Key_A, false);
    EXPECT_EQ(PhaseOf(window->State()), Phase::Paused);
}

TEST_F(Window, HeldArrowMovesThePlayerOnTicksNoFasterThanTheFloor) {
    // The speeds of the game rest on it: the window's own value is what is under test.
    constexpr int TimerFloor = 10;
    Make();
    EventLog log(window.get(), {LeftTimer, FrameTimer});
    constexpr int HoldMs = 200;
    QElapsedTimer held;
    QTest::keyPress(window.get(), Qt::Key_Left);
    held.start();
    // Cleared before the event loop runs, so the count starts with the first step of the held
    // arrow and can be set against the distance moved.
    log.Clear();
    // The event loop itself, not QTest::qWait, which sleeps 10 ms between its passes.
    QEventLoop loop;
    QTimer::singleShot(HoldMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    QTest::keyRelease(window.get(), Qt::Key_Left);
    const int ticks = log.Ticks(LeftTimer);
    const qint64 elapsed = held.elapsed();
    const std::int32_t x = window->State().playerX;

    EXPECT_EQ(x, PlayerStartX - PlayerStep * ticks) << "one step on every tick while held";
    // A timer period never ends early, so a span holds at most one tick per whole period
    // and one more for a period that began before it; a loaded machine only delays ticks.
    EXPECT_LE(ticks, elapsed / TimerFloor + 1) << ticks << " ticks in " << elapsed << " ms";
    // With 200 ms elapsed and a floor of 10 ms the bounds are 200 / 10 + 1 = 21 ticks at most and
    // 200 / 10 / 4 = 5 at least. The lower one is loose so that a busy machine still passes.
    EXPECT_GE(ticks, elapsed / TimerFloor / 4) << ticks << " ticks in " << elapsed << " ms";
    log.Clear();
    // Two frame ticks serve as proof that time has passed and timers were served, without which
    // the absence of left ticks would say nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.Ticks(FrameTimer) >= 2; }, 1000));
    EXPECT_EQ(window->State().playerX, x) << "released: the player stands";
    EXPECT_EQ(log.Ticks(LeftTimer), 0) << "the left ticks would change nothing and are passed over";
}

TEST_F(Window, WhileNothingMovesOnlyTheFrameTicksAreDelivered) {
    Make();
    EventLog log(window.get(), {FrameTimer, LeftTimer, RightTimer, RenderTimer});
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Ticks(FrameTimer) >= 1; }, 1000));
    // The first frame tick only shows that the window is up and running. The counting starts after
    // it, so ticks left over from the start are not held against the window.
    log.Clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Ticks(FrameTimer) >= 3; }, 1000));
    EXPECT_EQ(log.Ticks(LeftTimer) + log.Ticks(RightTimer) + log.Ticks(RenderTimer), 0)
        << "no arrow held and the frame composed by its own tick: the others change nothing";
    EXPECT_TRUE(window->Timers().IsActive(RenderTimer)) << "passed over, not stopped";
}

TEST_F(Window, MinimisingAndRestoringLayTheStatusBarOutAsSizeEventsWould) {
    Make();
    StatusBar* bar = Status();
    window->State().seconds = 5;
    window->windowHandle()->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 2000));
    EXPECT_EQ(bar->PartEdges(), EdgesAtNoWidth) << "minimised: no width";
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 5 초"));

    // A value other than the one shown while minimised, so that the text after restoring can only
    // come from a second refresh.
    window->State().seconds = 6;
    window->windowHandle()->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }, 2000));
    EXPECT_EQ(bar->PartEdges(), EdgesAtFieldWidth);
    EXPECT_EQ(bar->PartText(2), QString::fromUtf8("시간: 6 초")) << "restored: texts refreshed";
}

TEST_F(Window, HasTheStandingPlayerScaledByWholePixelsAsItsIcon) {
    Make();
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage standing = ViewOf(window->Sprites()[StandingSprite]);
    for (const int size : GameIconSizes) {
        const QImage picture = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(picture.size(), QSize(size, size));
        // The largest whole factor at which both sides fit. A sprite of 20 by 30 in an icon of 64
        // gets min(3, 2) = 2, becomes 40 by 60 and is centred at left 12 and top 2. A factor of 0
        // would be divided by below, hence the assertion.
        const int scale = std::min(size / standing.width(), size / standing.height());
        ASSERT_GE(scale, 1);
        const int left = (size - standing.width() * scale) / 2;
        const int top = (size - standing.height() * scale) / 2;
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int sx = (x - left) / scale;
                const int sy = (y - top) / scale;
                // The comparisons with left and top are needed because integer division rounds
                // towards zero: with left 12 and scale 2, column 11 gives -1 / 2 = 0 and would
                // pass for the sprite's first column.
                const bool inside =
                    x >= left && y >= top && sx < standing.width() && sy < standing.height();
                const QRgb expected = inside ? standing.pixel(sx, sy) | 0xff000000u : 0u;
                const QRgb seen = picture.pixel(x, y);
                // Inside the picture the colour must match and be fully opaque. Outside, only the
                // transparency counts, since the colour of a clear pixel means nothing. The
                // differences are added up to give one message per size.
                differing += (inside ? seen != expected : qAlpha(seen) != 0) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0) << "size " << size << ", scale " << scale;
    }
}

TEST_F(Window, ClosingDuringAGameSavesNothing) {
    Make();
    Key(Qt::Key_Space);
    window->State().best = 99;
    window->close();
    // The window is destroyed as well as closed before the file is read, so a save made in either
    // place would be noticed.
    window.reset();
    EXPECT_EQ(testing::ReadBytes(ScoreFile()),
              "[RankScore]\nScore=" + std::to_string(CreationWatch::ScoreInFile) + "\n");
}

} // namespace
} // namespace quarvel

// The platform has to be chosen before the QApplication is constructed, as it is read there, and
// the application object must exist before a test makes a widget. It stays alive until all tests
// have run.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
