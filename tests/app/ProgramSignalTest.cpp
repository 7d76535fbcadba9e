// The window program, run as its own process, ended by a signal in the middle of a run and
// with the results shown: it ends as closing its window does and leaves nothing behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <csignal>

#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// Every file and folder below the folder.
QStringList EverythingBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
}

// The processes whose command line names something below the folder.
QStringList ProcessesUsing(const QString& folder) {
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = cmdline.readAll();
        if (line.contains(QFile::encodeName(folder)))
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(line);
    }
    return found;
}

TEST(Program, ASignalEndsItAsClosingItsWindowDoesAndNothingIsLeft) {
    struct Case {
        const char* what;
        int signalNumber;
        const char* when;  // "running" or "results"
    };
    const Case cases[] = {
        {"SIGTERM during a run", SIGTERM, "running"},
        {"SIGINT during a run", SIGINT, "running"},
        {"SIGTERM with results shown", SIGTERM, "results"},
        {"SIGHUP with results shown", SIGHUP, "results"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Sandbox box;
        const QString temp = box.MakeFolder(QStringLiteral("temp"));
        const QString cache = box.Path(QStringLiteral("cache"));
        // Enough files that a run is still going when the signal arrives.
        const int count = QLatin1String(c.when) == QLatin1String("running") ? 40 : 3;
        QStringList files;
        files << box.MakeWav(QStringLiteral("in/0.wav"), 2, 2.0);
        for (int i = 1; i < count; ++i) {
            files << QStringLiteral("%1/in/%2.wav").arg(box.Root()).arg(i);
            QFile::copy(files.first(), files.last());
        }

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TEMP"), temp);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), box.Path(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUENLYTE_DRIVER), files);
        ASSERT_TRUE(program.waitForStarted());
        QByteArray output;
        while (!output.contains(c.when) && program.waitForReadyRead(60000))
            output += program.readAllStandardOutput();
        ASSERT_TRUE(output.contains(c.when)) << output.toStdString();

        ::kill(static_cast<pid_t>(program.processId()), c.signalNumber);
        ASSERT_TRUE(program.waitForFinished(60000));
        output += program.readAllStandardOutput();

        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(output.contains("ended")) << output.toStdString();
        EXPECT_FALSE(output.contains("box:")) << output.toStdString();
        if (QLatin1String(c.when) == QLatin1String("running")) {
            EXPECT_FALSE(output.contains("results")) << "the run stopped without showing results";
        }
        // No copy, no tool, no work folder; no sox still at work.
        const QString privateFolder =
            temp + QStringLiteral("/quenlyte-") + QString::number(::geteuid());
        EXPECT_EQ(EverythingBelow(temp), QStringList{privateFolder});
        EXPECT_TRUE(ProcessesUsing(temp).isEmpty())
            << ProcessesUsing(temp).join(u'\n').toStdString();
    }
}

// A signal while a modal box or dialog waits for a person ends the program all the same.
TEST(Program, ASignalEndsItWhileABoxWaitsForAPerson) {
    for (const char* mode : {"--box", "--folder-picker", "--box-at-start"}) {
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(mode) + " " + std::to_string(signalNumber));
            test::Sandbox box;
            QProcess program;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TEMP"), box.MakeFolder(QStringLiteral("temp")));
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), box.Path(QStringLiteral("cache")));
            // A settings folder that is a plain file: the main window's load reports a
            // settings store that cannot be written, in a box, before the window shows.
            const bool atStart = qstrcmp(mode, "--box-at-start") == 0;
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                               atStart ? box.MakeFile(QStringLiteral("config"))
                                       : box.Path(QStringLiteral("config")));
            environment.insert(QStringLiteral("HOME"), box.MakeFolder(QStringLiteral("home")));
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            program.setProcessEnvironment(environment);
            program.start(QStringLiteral(QUENLYTE_DRIVER), {QString::fromLatin1(mode)});
            ASSERT_TRUE(program.waitForStarted());
            QByteArray output;
            while (!output.contains("box") && program.waitForReadyRead(30000))
                output += program.readAllStandardOutput();
            ASSERT_TRUE(output.contains("box")) << output.toStdString();

            ::kill(static_cast<pid_t>(program.processId()), signalNumber);
            const bool ended = program.waitForFinished(10000);
            if (!ended) program.kill();
            ASSERT_TRUE(ended) << "still running 10 s after the signal";
            output += program.readAllStandardOutput();
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_TRUE(output.contains("ended")) << output.toStdString();
        }
    }
}

}  // namespace
}  // namespace quenlyte
