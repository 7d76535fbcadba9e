// The folder scan of "Add All WAV File(s) In Folder", without windows, against
// `find DIR -iname '*.wav'` on the same tree, in alternating rounds.
//   folder_scan_bench make DIR           builds the tree: 5,000 folders, 50,000 files, a
//                                        tenth of them .wav or .WAV
//   folder_scan_bench time DIR [ROUNDS]  prints both times per round, their medians and the
//                                        ratio; exits 1 when the two disagree on the count
// bench/folder_scan.sh runs both.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/Pointer.h"
#include "base/Services.h"
#include "filelist/FileListModel.h"
#include "BenchStandIns.h"
#include "filelist/FolderScan.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/Shell.h"

namespace {

using namespace quenlyte;

constexpr int kFolders = 5000;
constexpr int kFilesPerFolder = 10;
constexpr int kFanOut = 10;

using bench::NoShell;
using bench::PickingDialogs;

// Folders breadth-first with kFanOut subfolders each, kFilesPerFolder files in every one.
int MakeTree(const QByteArray& root) {
    std::vector<QByteArray> folders{root};
    if (!QDir().mkpath(QFile::decodeName(root))) return 1;
    static const char* const kOther[] = {".txt", ".mp3", ".flac", ".jpg", ".ogg",
                                         ".doc", ".png", ".aiff", ".mid"};
    for (size_t parent = 0; folders.size() <= static_cast<size_t>(kFolders); ++parent) {
        for (int i = 0; i < kFanOut && folders.size() <= static_cast<size_t>(kFolders); ++i) {
            const QByteArray folder = folders[parent] + "/dir" + QByteArray::number(i);
            if (::mkdir(folder.constData(), 0755) != 0) return 1;
            folders.push_back(folder);
        }
    }
    int made = 0;
    for (size_t n = 1; n < folders.size(); ++n) {
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QByteArray name = "take" + QByteArray::number(i) +
                                    (i == 0 ? (n % 2 ? ".wav" : ".WAV") : kOther[i - 1]);
            const QByteArray path = folders[n] + "/" + name;
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) return 1;
            ::close(fd);
            ++made;
        }
    }
    std::printf("made %zu folders and %d files below %s\n", folders.size() - 1, made,
                root.constData());
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Processor time (user and system) of this process or of its waited-for children, in ms.
double CpuMs(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Timing {
    double wallMs;
    double cpuMs;
    int count;
};

// Runs find to its end: how long it took and how many lines it printed.
Timing TimeFind(const QString& root,
                const QStringList& test = {QStringLiteral("-iname"), QStringLiteral("*.wav")}) {
    QProcess find;
    const double cpuBefore = CpuMs(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    find.start(QStringLiteral("find"), QStringList{root} + test);
    find.waitForFinished(-1);
    const double wallMs = timer.nsecsElapsed() / 1e6;
    return {wallMs, CpuMs(RUSAGE_CHILDREN) - cpuBefore,
            static_cast<int>(find.readAllStandardOutput().count('\n'))};
}

// The whole button, as the main window runs it, into an empty list.
Timing TimeScan(Services& services) {
    FileListModel list;
    PointerState pointer;
    const double cpuBefore = CpuMs(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    AddAllWavFilesInFolder(services, list, pointer, nullptr);
    const double wallMs = timer.nsecsElapsed() / 1e6;
    return {wallMs, CpuMs(RUSAGE_SELF) - cpuBefore, list.Count()};
}

// A dropped folder's expansion: every file of every type, 50,000 entries.
Timing TimeDrop(const QString& root, IDialogs& dialogs) {
    FileListModel list;
    const double cpuBefore = CpuMs(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    AppendFolderTree(list, root, QStringLiteral("*.*"), dialogs);
    const double wallMs = timer.nsecsElapsed() / 1e6;
    return {wallMs, CpuMs(RUSAGE_SELF) - cpuBefore, list.Count()};
}

int TimeBoth(const QString& root, int rounds) {
    // The button also saves two settings; their file goes to memory where it can, so the
    // disk's flush delays (which have nothing to do with the scan) stay out of the figures.
    const QString memory = QStringLiteral("/dev/shm");
    QTemporaryDir scratch(QDir(memory).exists()
                              ? memory + QStringLiteral("/folder_scan_bench-XXXXXX")
                              : QDir::tempPath() + QStringLiteral("/folder_scan_bench-XXXXXX"));
    PickingDialogs dialogs(root);
    NoShell shell;
    SystemRandom random;
    SettingsStore settings(scratch.filePath(QStringLiteral("settings.ini")));
    Environment environment(scratch.path(), scratch.path());
    Services services{dialogs, shell, random, settings, environment};

    TimeFind(root);  // one of each to warm the caches
    TimeScan(services);
    std::vector<double> findWall, scanWall, findCpu, scanCpu;
    Timing find{}, scan{};
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order so neither side always runs second.
        if (round % 2 == 0) find = TimeFind(root);
        scan = TimeScan(services);
        if (round % 2 == 1) find = TimeFind(root);
        findWall.push_back(find.wallMs);
        scanWall.push_back(scan.wallMs);
        findCpu.push_back(find.cpuMs);
        scanCpu.push_back(scan.cpuMs);
        std::printf("round %2d: find %6.1f ms (cpu %6.1f), scan %6.1f ms (cpu %6.1f)\n", round + 1,
                    find.wallMs, find.cpuMs, scan.wallMs, scan.cpuMs);
    }
    std::printf("find: %d files,   median %.1f ms, cpu %.1f ms\n", find.count, Median(findWall),
                Median(findCpu));
    std::printf("scan: %d entries, median %.1f ms, cpu %.1f ms\n", scan.count, Median(scanWall),
                Median(scanCpu));
    std::printf("ratio scan/find: %.2f (cpu %.2f)\n", Median(scanWall) / Median(findWall),
                Median(scanCpu) / Median(findCpu));

    // For the record, not the verdict: every file, as for a dropped folder, so the list
    // takes 50,000 entries (appending must stay linear).
    std::vector<double> allWall, dropWall;
    Timing all{}, drop{};
    for (int round = 0; round < 5; ++round) {
        all = TimeFind(root, {QStringLiteral("-type"), QStringLiteral("f")});
        drop = TimeDrop(root, dialogs);
        allWall.push_back(all.wallMs);
        dropWall.push_back(drop.wallMs);
    }
    std::printf(
        "every file: find -type f %d files, median %.1f ms; dropped folder %d entries, "
        "median %.1f ms\n",
        all.count, Median(allWall), drop.count, Median(dropWall));
    if (find.count != scan.count || all.count != drop.count) {
        std::printf("the scan and find disagree on the number of files\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("make"))
        return MakeTree(QFile::encodeName(args[2]));
    if (args.size() >= 3 && args[1] == QLatin1String("time")) {
        return TimeBoth(args[2], args.size() >= 4 ? args[3].toInt() : 9);
    }
    std::fprintf(stderr, "usage: folder_scan_bench make DIR | time DIR [ROUNDS]\n");
    return 2;
}
