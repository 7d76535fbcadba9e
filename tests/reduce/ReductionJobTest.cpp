// The shared reduction job with stand-ins for SoX (scripts that end every way SoX can) and
// the real sox behind the clean ones: the same outcomes, in input order, one file at a time
// or four at once. The stereo sources' channels differ, so SoX mixes them.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>

#include "ReduceTestSupport.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"
#include "reduce/ReductionJob.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// Stands in for SoX: its behaviour is chosen by the source's name; "clean" ones run the real
// sox with the arguments as given. The arguments are SoX's: ... SOURCE -c 1 --no-glob OUTPUT.
const char kFakeSox[] = R"(#!/bin/sh
for last; do :; done
case "$*" in
  *clean*) exec sox "$@" ;;
  *warn*) sox "$@"; echo "sox WARN wav: a warning of the source" >&2 ;;
  *fail*) echo "sox FAIL formats: can't open input file" >&2; exit 2 ;;
  *signal*) kill -9 $$ ;;
  *nothing*) exit 0 ;;
  *cut*) sox "$@"; truncate -s 1000 "$last" ;;
  *throw*) exec sox "$@" ;;
esac
)";

struct Expected {
    const char* name;
    Verdict verdict;
    const char* reasonPart;  // a part of the reason; "" for none
};

const Expected kFiles[] = {
    {"clean-a.wav", Verdict::Reduced, ""},
    {"fail.wav", Verdict::Failed, "FAIL formats"},
    {"signal.wav", Verdict::Failed, ""},
    {"clean-b.wav", Verdict::Reduced, ""},
    {"nothing.wav", Verdict::Failed, ""},
    {"cut.wav", Verdict::Failed, "incomplete"},
    {"warn.wav", Verdict::Warning, "a warning of the source"},
    {"throw.wav", Verdict::Failed, "the copy could not be checked: the judge broke"},
    {"clean-c.wav", Verdict::Reduced, ""},
};

struct JobRun {
    std::vector<int> started;
    std::vector<FileOutcome> done;
    QStringList outputs;  // the temporary copy each start named
};

JobRun RunJob(const test::Sandbox& box, const QStringList& sources, int jobs) {
    PreparedTool tool;
    tool.workFolder = box.MakeFolder(QStringLiteral("work%1").arg(jobs));
    tool.toolFolder = tool.workFolder;
    tool.program = box.Path(QStringLiteral("sox"));
    tool.environment = QProcessEnvironment::systemEnvironment();
    SystemRandom random;
    ReductionJob job(sources, jobs, nullptr, tool, QString(), random);
    job.SetJudge([](const FilePlan& plan, const RunOutcome& outcome) {
        if (plan.source.contains(QStringLiteral("throw")))
            throw PlatformError(5, QStringLiteral("the judge broke"));
        return JudgeReduction(plan, outcome);
    });
    JobRun run;
    QObject::connect(&job, &ReductionJob::FileStarted, [&](const FileStart& start) {
        run.started.push_back(start.index);
        run.outputs.append(start.output);
    });
    QObject::connect(&job, &ReductionJob::FileDone,
                     [&](const FileOutcome& outcome) { run.done.push_back(outcome); });
    QEventLoop loop;
    QObject::connect(&job, &ReductionJob::Ended, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    job.Start();
    loop.exec();
    return run;
}

TEST(ReductionJob, EveryEndOfSoxGivesItsOutcomeInInputOrderWithOneOrFourAtOnce) {
    test::Sandbox box;
    const QString sox = box.MakeFile(QStringLiteral("sox"), kFakeSox);
    QFile::setPermissions(sox, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList sources;
    for (const Expected& file : kFiles)
        sources << box.MakeWav(QStringLiteral("in/") + QLatin1String(file.name), 2, 0.3);
    // The judge that breaks judges SoX's own copy: a u-law WAV, which SoX converts as it is.
    const QString pcm = box.MakeWav(QStringLiteral("pcm.wav"), 2, 0.3);
    ASSERT_EQ(
        test::RunProgram(QStringLiteral("sox"), {pcm, QStringLiteral("-e"), QStringLiteral("u-law"),
                                                 box.Path(QStringLiteral("in/throw.wav"))}),
        0);
    const int count = static_cast<int>(sources.size());

    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        const JobRun run = RunJob(box, sources, jobs);

        std::vector<int> inOrder(count);
        for (int i = 0; i < count; ++i) inOrder[i] = i;
        EXPECT_EQ(run.started, inOrder);
        ASSERT_EQ(static_cast<int>(run.done.size()), count);
        for (int i = 0; i < count; ++i) {
            const FileOutcome& outcome = run.done[i];
            const Expected& expected = kFiles[i];
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(outcome.index, i);
            EXPECT_EQ(outcome.verdict, expected.verdict) << outcome.reason.toStdString();
            EXPECT_TRUE(outcome.reason.contains(QLatin1String(expected.reasonPart)))
                << outcome.reason.toStdString();
            EXPECT_GT(outcome.sizeBefore, 0);
            if (expected.verdict == Verdict::Failed) {
                // A failed file keeps no copy, whatever the stand-in left.
                EXPECT_TRUE(outcome.copy.isEmpty());
                EXPECT_FALSE(QFileInfo::exists(run.outputs[i]));
                EXPECT_EQ(outcome.sizeAfter, -1);
            } else {
                EXPECT_EQ(outcome.copy, run.outputs[i]);
                EXPECT_EQ(test::ChannelCount(outcome.copy), 1);
                EXPECT_EQ(outcome.sizeAfter, QFileInfo(outcome.copy).size());
            }
        }
    }
}

// SoX dies with the program, however the program ends: killed with SIGKILL in the middle of
// a long SoX run, no SoX of it is left a second later.
TEST(ReductionJob, SoxEndsWhenTheProgramIsKilled) {
    test::Sandbox box;
    const QString pidFile = box.Path(QStringLiteral("sox.pid"));
    const QString sox =
        box.MakeFile(QStringLiteral("sox"), QByteArray("#!/bin/sh\necho $$ > '") +
                                                QFile::encodeName(pidFile) + "'\nexec sleep 600\n");
    QFile::setPermissions(sox, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString source = box.MakeWav(QStringLiteral("in/a.wav"));

    QProcess program;
    program.start(QStringLiteral(QUENLYTE_HELPER), {QStringLiteral("run-with"), sox, source,
                                                    box.MakeFolder(QStringLiteral("work"))});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray output;
    while (!output.contains("started") && program.waitForReadyRead(30000))
        output += program.readAllStandardOutput();
    ASSERT_TRUE(output.contains("started")) << output.toStdString();
    test::WaitUntil([&] { return QFileInfo(pidFile).size() > 0; });
    const pid_t soxPid = test::ReadBytes(pidFile).trimmed().toInt();
    ASSERT_GT(soxPid, 0);
    ASSERT_EQ(::kill(soxPid, 0), 0) << "the stand-in runs";

    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));

    // Gone, or a zombie waiting for whoever inherited it.
    auto alive = [soxPid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(soxPid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && line.mid(close + 2, 1) != "Z";
    };
    QElapsedTimer waited;
    waited.start();
    while (alive() && waited.elapsed() < 1000) QThread::msleep(20);
    EXPECT_FALSE(alive()) << "SoX outlived the program by a second";
    if (alive()) ::kill(soxPid, SIGKILL);
}

}  // namespace
}  // namespace quenlyte
