// A second copy of the program's core for the tests, run as its own process:
//
//   carried_tool_helper hold TEMP
//       prepares this program's work folder below TEMP, prints its path and waits until its
//       standard input closes, then ends normally (or is killed meanwhile).
//   carried_tool_helper reduce TEMP CACHE SOURCE COPY [--hide EMPTYFILE EMPTYDIR PATH...]
//       a reduction run over SOURCE with the carried tool; prints "reduced" or "failed:
//       <reason>" and every message box, copies the reduced file to COPY. With --hide it
//       first covers each PATH (a file with EMPTYFILE, a folder with EMPTYDIR) in a private
//       mount namespace of its own, as on a system without them; that needs root.
//   carried_tool_helper run-with PROGRAM SOURCE WORK
//       a run of the shared reduction job over SOURCE with PROGRAM in place of SoX and WORK
//       as the work folder; prints "started" when the file starts and waits for the end
//       (for a test that kills this process meanwhile).
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

#include "ReduceTestSupport.h"
#include "base/Pointer.h"
#include "filelist/FileListModel.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "reduce/ReductionJob.h"
#include "reduce/ReductionRun.h"
#include "reduce/WorkFolder.h"
#include "support/Fakes.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Covers the paths in a mount namespace of this process alone; false when it cannot.
bool Hide(int count, char** args) {
    if (count < 2) return false;
    const char* emptyFile = args[0];
    const char* emptyDir = args[1];
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    for (int i = 2; i < count; ++i) {
        struct stat st {};
        if (::stat(args[i], &st) != 0) continue;
        const char* cover = S_ISDIR(st.st_mode) ? emptyDir : emptyFile;
        if (::mount(cover, args[i], nullptr, MS_BIND, nullptr) != 0) return false;
    }
    return true;
}

int Hold(const QString& temp) {
    std::cout << quenlyte::PrepareWorkFolder(temp).toStdString() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

int Reduce(const QString& temp, const QString& cache, const QString& source, const QString& copy) {
    using namespace quenlyte;
    test::FakeDialogs dialogs;
    test::FakeShell shell;
    SystemRandom random;
    SettingsStore settings(temp + QStringLiteral("/helper-settings.ini"));
    Environment environment(temp, temp, cache);
    Services services{dialogs, shell, random, settings, environment};
    FileListModel files;
    files.Append(source);
    test::ProgressRecorder bar;
    PointerState pointer;
    test::FakeReductionHost host;
    ReductionRun run(services, files, bar, pointer, host);
    test::ClickAndWait(run);

    for (const auto& box : dialogs.boxes) std::cout << "box: " << box.text.toStdString() << '\n';
    const ResultRecord::Row& row = host.record.RowAt(0);
    if (row.Failed()) {
        std::cout << "failed: " << row.reason.toStdString() << std::endl;
        return 1;
    }
    QFile::remove(copy);
    QFile::copy(host.record.mColFiles.value(0), copy);
    std::cout << "reduced" << std::endl;
    return 0;
}

int RunWith(const QString& program, const QString& source, const QString& work) {
    using namespace quenlyte;
    SystemRandom random;
    PreparedTool tool;
    tool.workFolder = work;
    tool.toolFolder = work;
    tool.program = program;
    tool.environment = QProcessEnvironment::systemEnvironment();
    ReductionJob job(QStringList{source}, 1, nullptr, tool, QString(), random);
    QObject::connect(&job, &ReductionJob::FileStarted,
                     [] { QTimer::singleShot(100, [] { std::cout << "started" << std::endl; }); });
    QObject::connect(&job, &ReductionJob::Ended, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    job.Start();
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    bool hidden = false;
    if (mode == "reduce" && argc > 7 && std::string(argv[6]) == "--hide") {
        if (!Hide(argc - 7, argv + 7)) {
            std::cout << "cannot hide" << std::endl;
            return 3;
        }
        hidden = true;
    }
    QCoreApplication app(argc, argv);
    if (mode == "hold" && argc == 3) return Hold(QString::fromLocal8Bit(argv[2]));
    if (mode == "reduce" && argc >= 6) {
        if (hidden) {
            // The system's own sox must be out of reach now.
            QProcess sox;
            sox.start(QStringLiteral("sox"), {QStringLiteral("--version")});
            const bool ran = sox.waitForFinished(-1) && sox.exitStatus() == QProcess::NormalExit &&
                             sox.exitCode() == 0;
            std::cout << (ran ? "system sox runs" : "system sox hidden") << std::endl;
        }
        return Reduce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                      QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    }
    if (mode == "run-with" && argc == 5) {
        return RunWith(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       QString::fromLocal8Bit(argv[4]));
    }
    std::cerr << "usage: carried_tool_helper hold TEMP | reduce TEMP CACHE SOURCE COPY "
                 "[--hide EMPTYFILE EMPTYDIR PATH...]\n";
    return 2;
}
