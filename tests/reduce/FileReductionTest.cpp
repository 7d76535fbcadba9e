// One file's reduction as the window and the command line share it: the source looked at,
// the real sox run, the copy checked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include "ReduceTestSupport.h"
#include "reduce/FileReduction.h"
#include "reduce/WavChunks.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

std::string S(const QString& text) { return text.toStdString(); }

// Plans, runs the installed sox as the job says (a refused job does not run) and judges.
ReductionResult Reduce(const QString& source, const QString& output) {
    const FilePlan job = PlanReduction(source, output);
    RunOutcome outcome;
    if (job.refusal.isEmpty()) {
        RunRequest request;
        request.program = QStringLiteral("sox");
        request.arguments = job.arguments;
        outcome = test::RunToEnd(request);
    }
    return JudgeReduction(job, outcome);
}

void PutLe32(QByteArray& bytes, int offset, quint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

// Offsets in the plain 44-byte header sox writes for 16-bit PCM.
constexpr int kRiffSize = 4;
constexpr int kDataSize = 40;
constexpr int kHeader = 44;

TEST(FileReduction, EveryKindOfSourceGivesAWholeCopyOrSaysWhy) {
    test::Sandbox box;
    // One second of 16-bit stereo at 44.1 kHz: 44,100 frames of 4 bytes.
    const QByteArray finished = test::ReadBytes(box.MakeWav(QStringLiteral("model.wav"), 2, 1.0));
    ASSERT_EQ(finished.size(), kHeader + 176400);
    const quint32 audio = 176400;

    QByteArray zeroCount = finished;  // a recorder that never came back to its header
    PutLe32(zeroCount, kRiffSize, 36);
    PutLe32(zeroCount, kDataSize, 0);
    QByteArray quarterCount = finished;  // a header fixed up a quarter of the way through
    PutLe32(quarterCount, kRiffSize, 36 + audio / 4);
    PutLe32(quarterCount, kDataSize, audio / 4);
    QByteArray withList = finished;  // a finished file with a title chunk after its audio
    const QByteArray title("INFOINAM\x0e\x00\x00\x00Test title ok\x00", 26);
    withList += QByteArray("LIST\x1a\x00\x00\x00", 8) + title;
    PutLe32(withList, kRiffSize, static_cast<quint32>(withList.size() - 8));
    const QByteArray cut = finished.left(kHeader + audio / 2 + 2);  // the file ends mid-audio

    struct Case {
        const char* name;
        QByteArray bytes;
        Verdict verdict;
        qint64 frames;
        const char* reason;  // a part of the reason; "" for none
    };
    const Case cases[] = {
        {"finished.wav", finished, Verdict::Reduced, 44100, ""},
        {"zero count.wav", zeroCount, Verdict::Warning, 44100, "unfinished recording"},
        {"quarter count.wav", quarterCount, Verdict::Warning, 44100, "unfinished recording"},
        {"with list.wav", withList, Verdict::Reduced, 44100, ""},
        {"cut.wav", cut, Verdict::Warning, 22050, "Premature EOF"},
        // What SoX cannot read and is no WAV at all is named for what it is, not by SoX's words.
        {"text.wav", "no sound in here", Verdict::Failed, -1, "not a WAV file"},
        {"damaged flac.wav", QByteArray("fLaC\0\0\0\x22 cut short", 16), Verdict::Failed, -1,
         "not a WAV file (it looks like a FLAC file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = box.MakeFile(QString::fromUtf8(c.name), c.bytes);
        const QString output = box.Path(QStringLiteral("out/") + QString::fromUtf8(c.name));
        box.MakeFolder(QStringLiteral("out"));

        const ReductionResult result = Reduce(source, output);

        EXPECT_EQ(result.verdict, c.verdict) << S(result.reason);
        EXPECT_TRUE(result.reason.contains(QString::fromUtf8(c.reason))) << S(result.reason);
        if (c.reason[0] == 0) {
            EXPECT_TRUE(result.reason.isEmpty()) << S(result.reason);
        }
        EXPECT_FALSE(result.reason.contains(output)) << "the work folder stays out of sight";
        if (c.verdict == Verdict::Failed) {
            EXPECT_FALSE(QFile::exists(output));
            continue;
        }
        EXPECT_EQ(test::ChannelCount(output), 1);
        EXPECT_EQ(test::SampleFrames(output), c.frames);
        EXPECT_EQ(result.sizeAfter, QFile(output).size());
    }
}

TEST(FileReduction, WhatIsNoReadableFileFailsAtOnceWithItsReason) {
    test::AwkwardTree tree;  // holds a named pipe nobody writes to, and a name that is not UTF-8
    const QString output = tree.box.Path(QStringLiteral("copy.wav"));
    struct Case {
        QString source;
        const char* reason;
    };
    const Case cases[] = {
        {tree.fifo, "it is not a regular file (a pipe or a device)"},
        {QStringLiteral("/dev/zero"), "it is not a regular file (a pipe or a device)"},
        {tree.folder, "it is a folder, not a file"},
        {tree.badName, "the file name is not valid text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.source));
        const FilePlan job = PlanReduction(c.source, output);
        EXPECT_EQ(job.refusal, QString::fromUtf8(c.reason));
        EXPECT_TRUE(job.arguments.isEmpty());
        const ReductionResult result = JudgeReduction(job, RunOutcome());
        EXPECT_EQ(result.verdict, Verdict::Failed);
        EXPECT_EQ(result.reason, QString::fromUtf8(c.reason));
    }
}

// SoX ended cleanly and said nothing, as it does when the disk fills while it closes the
// file: only the copy itself tells whether it is whole.
TEST(FileReduction, ACopyThatIsNotWholeFailsAndIsDeleted) {
    test::Sandbox box;
    const QString source = box.MakeWav(QStringLiteral("in/take.wav"), 2, 1.0);
    const QByteArray whole =
        test::ReadBytes(box.MakeWav(QStringLiteral("model/whole.wav"), 1, 1.0));
    const QByteArray shorter =
        test::ReadBytes(box.MakeWav(QStringLiteral("model/short.wav"), 1, 0.5));
    const QByteArray stereo = test::ReadBytes(box.MakeWav(QStringLiteral("model/two.wav"), 2, 1.0));
    const QByteArray otherRate =
        test::ReadBytes(box.MakeWav(QStringLiteral("model/rate.wav"), 1, 1.0, 16, 22050));
    const RunOutcome clean = DecideOutcome(true, 0, QByteArray());
    struct Case {
        const char* what;
        QByteArray copy;
        bool written;
        Verdict verdict;
        const char* reason;
    };
    const Case cases[] = {
        {"whole", whole, true, Verdict::Reduced, ""},
        {"cut short of its header", whole.left(whole.size() - 1000), true, Verdict::Failed,
         "the copy is incomplete: the disk may be full"},
        {"half the audio, header to match", shorter, true, Verdict::Failed,
         "the copy is incomplete: the disk may be full"},
        {"empty", QByteArray(), true, Verdict::Failed,
         "the copy is incomplete: the disk may be full"},
        {"two channels", stereo, true, Verdict::Failed, "the copy does not have one channel"},
        {"another rate", otherRate, true, Verdict::Failed, "the copy's sample rate differs"},
        {"nothing written", QByteArray(), false, Verdict::Failed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString output = box.Path(QStringLiteral("out/copy.wav"));
        QFile::remove(output);
        if (c.written) box.MakeFile(QStringLiteral("out/copy.wav"), c.copy);
        const ReductionResult result = JudgeReduction(PlanReduction(source, output), clean);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(QFile::exists(output), c.verdict != Verdict::Failed);
    }
}

TEST(WavHeader, ReadsTheFactsOfExtensibleAndForeignFiles) {
    test::Sandbox box;
    const WavLayout wide =
        ReadWavLayout(box.MakeWav(QStringLiteral("wide.wav"), 6, 0.5, 24, 48000));
    EXPECT_TRUE(wide.isWav);
    EXPECT_EQ(wide.channels, 6);
    EXPECT_EQ(wide.rate, 48000);
    EXPECT_EQ(wide.blockAlign, 18);
    EXPECT_TRUE(wide.FramesCountable());
    EXPECT_TRUE(wide.AgreesWithLength());
    EXPECT_FALSE(wide.Unfinished());
    EXPECT_EQ(wide.Frames(), 24000);

    for (const QByteArray& bytes : {QByteArray(), QByteArray("RIFF"), QByteArray(100, 'x'),
                                    QByteArray("RIFF\x04\x00\x00\x00WAVE", 12)}) {
        EXPECT_FALSE(ReadWavLayout(box.MakeFile(QStringLiteral("odd.wav"), bytes)).isWav);
    }
}

}  // namespace
}  // namespace quenlyte
