// A whole run through the real windows on a real X display, as a person makes it: the main
// window fills its list with "Add All WAV File(s) In Folder" (the folder picker answers with
// FOLDER), "Start Reducing" is pressed, and the clock stops when the results window has been
// shown and painted. Then the results list is scrolled end to end and "< Back" is pressed.
// bench/window_run.sh starts it under Xvfb and compares it with a bare SoX loop.
//   window_run_bench FOLDER            one timed run
//   window_run_bench FOLDER --probe    also clicks Help through the X server (xdotool) every
//                                      quarter second during the run and times each answer
// Prints "name value" lines: times in ms, CPU in ms (this process, and SoX as its children).
// Exits 1 unless every file was reduced.
#include <sys/resource.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchStandIns.h"
#include "app/FileListView.h"
#include "app/Form1.h"
#include "base/Services.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "results/Form2.h"

namespace {

using namespace quenlyte;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time (user and system) of this process or of its waited-for children, in ms.
double CpuMs(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

using bench::NoShell;

// The benchmark's picking stand-in; the Help box also notes when it was asked for.
class BenchDialogs : public bench::PickingDialogs {
public:
    using PickingDialogs::PickingDialogs;
    BoxAnswer MessageBox(const QString& text, int style, const QString& caption) override {
        if (!text.startsWith(QStringLiteral("Questions?")))
            return PickingDialogs::MessageBox(text, style, caption);
        const std::lock_guard<std::mutex> lock(mutex);
        helpShown.push_back(Clock::now());
        return BoxAnswer::Ok;
    }

    std::mutex mutex;
    std::vector<Clock::time_point> helpShown;
};

// Runs the events until the widget has been painted once more (and its window is exposed).
void WaitForPaint(QWidget* widget) {
    struct PaintWatch : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted = true;
            return false;
        }
    } watch;
    widget->installEventFilter(&watch);
    widget->update();
    while (!watch.painted || !widget->window()->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The paint event was seen before it was drawn: one more round lets it finish.
    QCoreApplication::processEvents();
    widget->removeEventFilter(&watch);
}

// Clicks the Help button through the X server every quarter second while running is set;
// each click's start is kept, to be matched with the box it opened.
class HelpProber {
public:
    HelpProber(QPoint at, std::atomic<bool>& running) : mAt(at), mRunning(running) {}
    void Start() {
        mThread = std::thread([this] {
            const std::string command = "xdotool mousemove " + std::to_string(mAt.x()) + " " +
                                        std::to_string(mAt.y()) + " click 1";
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            while (mRunning) {
                clicks.push_back(Clock::now());
                if (std::system(command.c_str()) != 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        });
    }
    void Join() { mThread.join(); }
    std::vector<Clock::time_point> clicks;

private:
    QPoint mAt;
    std::atomic<bool>& mRunning;
    std::thread mThread;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: window_run_bench FOLDER [--probe]\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath();
    const bool probe = args.contains(QStringLiteral("--probe"));

    BenchDialogs dialogs(folder);
    NoShell shell;
    SystemRandom random;
    SettingsStore settings(QDir(SystemTempFolder()).filePath(QStringLiteral("window_run.ini")));
    Environment environment = Environment::FromSystem();
    Services services{dialogs, shell, random, settings, environment};

    Form1 form(services);
    form.Form_Load();
    form.move(0, 0);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    WaitForPaint(&form);

    // Fill the list as a person does.
    auto* addFolder = form.findChild<QPushButton*>(QStringLiteral("PushButton3"));
    auto start = Clock::now();
    QTest::mouseClick(addFolder, Qt::LeftButton);
    WaitForPaint(form.ListView()->viewport());
    const double addMs = MsSince(start);
    const int files = form.List().Count();
    QTest::qWait(200);

    std::atomic<bool> running{true};
    auto* help = form.findChild<QPushButton*>(QStringLiteral("PushButton5"));
    HelpProber prober(help->mapToGlobal(help->rect().center()), running);

    // The run: from the press of "Start Reducing" until the results window is painted.
    auto* startButton = form.findChild<QPushButton*>(QStringLiteral("PushButton2"));
    const double selfBefore = CpuMs(RUSAGE_SELF);
    const double childrenBefore = CpuMs(RUSAGE_CHILDREN);
    start = Clock::now();
    if (probe) prober.Start();
    QTest::mouseClick(startButton, Qt::LeftButton);
    // The run goes on from the event loop: it is over when the main window is idle again.
    while (form.Run().Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    running = false;
    const auto runEnded = Clock::now();
    Form2* results = form.ResultsWindow();
    if (results == nullptr || !results->isVisible()) return 1;
    auto* rows = results->findChild<QTreeView*>(QStringLiteral("ListView1"));
    WaitForPaint(rows->viewport());
    const double runMs = MsSince(start);
    const double showMs = MsSince(runEnded);
    const double selfCpu = CpuMs(RUSAGE_SELF) - selfBefore;
    const double soxCpu = CpuMs(RUSAGE_CHILDREN) - childrenBefore;
    if (probe) prober.Join();

    int reduced = 0;
    for (int i = 0; i < results->Record().Count(); ++i) {
        if (!results->Record().RowAt(i).Failed()) ++reduced;
    }

    // Scrolling the results: to the end, back to the top, and through twenty stops between,
    // each painted.
    start = Clock::now();
    QScrollBar* scroll = rows->verticalScrollBar();
    for (int stop = 0; stop <= 20; ++stop) {
        scroll->setValue(scroll->maximum() * (stop % 2 == 0 ? stop : 20 - stop) / 20);
        WaitForPaint(rows->viewport());
    }
    rows->scrollToBottom();
    WaitForPaint(rows->viewport());
    const double scrollMs = MsSince(start);

    // "< Back": the temporary copies are deleted and the main window shows again.
    start = Clock::now();
    QTest::mouseClick(results->findChild<QPushButton*>(QStringLiteral("PushButton8")),
                      Qt::LeftButton);
    WaitForPaint(form.ListView()->viewport());
    const double backMs = MsSince(start);

    std::printf("files %d\nreduced %d\n", files, reduced);
    std::printf("add_ms %.1f\nrun_ms %.1f\nrun_self_cpu_ms %.1f\nrun_sox_cpu_ms %.1f\n", addMs,
                runMs, selfCpu, soxCpu);
    std::printf("show_ms %.1f\nscroll_ms %.1f\nback_ms %.1f\n", showMs, scrollMs, backMs);
    if (probe) {
        // Each click is matched with the first box opened after it.
        const std::lock_guard<std::mutex> lock(dialogs.mutex);
        double worst = 0;
        int answered = 0;
        size_t box = 0;
        for (const auto& click : prober.clicks) {
            while (box < dialogs.helpShown.size() && dialogs.helpShown[box] < click) ++box;
            if (box == dialogs.helpShown.size()) break;
            worst = std::max(
                worst,
                std::chrono::duration<double, std::milli>(dialogs.helpShown[box] - click).count());
            ++answered;
            ++box;
        }
        std::printf("help_clicks %zu\nhelp_answered %d\nhelp_worst_ms %.1f\n", prober.clicks.size(),
                    answered, worst);
    }
    return reduced == files ? 0 : 1;
}
