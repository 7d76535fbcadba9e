#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <memory>

#include "platform/FileSystem.h"
#include "results/SaveResults.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

const QString kDone = QStringLiteral("Done.");
const QString kNoFolder = QStringLiteral("Folder does not exist. Please select another folder.");

std::string S(const QString& text) { return text.toStdString(); }

QString Sep() { return QString(fs::Separator()); }

QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What the results window hands a save: plain values here.
struct Source : ISaveSource {
    QStringList sources, outputs;
    OutputNaming naming = OutputNaming::Reduced;
    QString folder;
    QStringList SourcePaths() const override { return sources; }
    QStringList TempOutputPaths() const override { return outputs; }
    bool HasCopy(int row) const override { return !failed.contains(row); }
    fs::FileState ReducedState(int row) const override { return states.value(row); }
    OutputNaming Naming() const override { return naming; }
    QString TargetFolderText() const override { return folder; }
    bool SaveStopped() const override {
        if (onEachFile) onEachFile();
        return stopped;
    }
    bool stopped = false;
    std::function<void()> onEachFile;  // runs where the save lets events run, once a file
    QSet<int> failed;                  // rows that failed to reduce
    QHash<int, fs::FileState> states;  // sources as they were reduced; missing: as they are
};

// A finished run: stereo sources in "in", their one-channel outputs in "temp".
struct FinishedRun {
    test::Sandbox box;
    Source source;
    explicit FinishedRun(const QStringList& names) {
        int n = 0;
        for (const QString& name : names) {
            source.sources << box.MakeWav(QStringLiteral("in/") + name, 2);
            source.outputs << box.MakeWav(QStringLiteral("temp/rtanek1111111%1.wav").arg(++n), 1);
        }
        source.folder = box.MakeFolder(QStringLiteral("out")) + Sep();
    }
    QString Out(const QString& name) const { return box.Path(QStringLiteral("out/") + name); }
};

TEST(OutputFileName, FollowsTheNamingRule) {
    struct Case {
        QString fileName, reduced, sourceName;
    };
    const Case cases[] = {
        {QStringLiteral("song.wav"), QStringLiteral("song-reduced.wav"),
         QStringLiteral("song.wav")},
        {QStringLiteral("take.2.WAV"), QStringLiteral("take.2-reduced.WAV"),
         QStringLiteral("take.2.WAV")},
        {QStringLiteral(".wav"), QStringLiteral("-reduced.wav"), QStringLiteral(".wav")},
        {QStringLiteral("demo."), QStringLiteral("demo-reduced."), QStringLiteral("demo.")},
        // No "." at all: the whole name is the stem.
        {QStringLiteral("demo"), QStringLiteral("demo-reduced"), QStringLiteral("demo")},
        {QStringLiteral("a b.Wav"), QStringLiteral("a b-reduced.Wav"), QStringLiteral("a b.Wav")},
    };
    for (const Case& c : cases) {
        // Dots in the folders never count; only the file name is split.
        for (const QString& folder :
             {QString(), QString(Sep() + QStringLiteral("my.music") + Sep())}) {
            EXPECT_EQ(OutputFileName(folder + c.fileName, OutputNaming::Reduced), c.reduced)
                << S(folder + c.fileName);
            EXPECT_EQ(OutputFileName(folder + c.fileName, OutputNaming::SourceName), c.sourceName)
                << S(folder + c.fileName);
        }
    }
}

TEST(TargetPath, JoinsWithExactlyOneSeparator) {
    const QString out = Sep() + QStringLiteral("out");
    EXPECT_EQ(TargetPath(out, QStringLiteral("a.wav")), out + Sep() + QStringLiteral("a.wav"));
    EXPECT_EQ(TargetPath(out + Sep(), QStringLiteral("a.wav")),
              out + Sep() + QStringLiteral("a.wav"));
    EXPECT_EQ(TargetPath(Sep(), QStringLiteral("a.wav")), Sep() + QStringLiteral("a.wav"));
}

TEST(SaveResults, CopiesEveryOutputUnderItsNameThenSaysDone) {
    for (OutputNaming naming : {OutputNaming::Reduced, OutputNaming::SourceName}) {
        // The folder with and without its trailing separator gives the same targets.
        for (bool trailing : {true, false}) {
            FinishedRun run(
                {QStringLiteral("a.wav"), QStringLiteral("b.x.wav"), QStringLiteral("C.WAV")});
            run.source.naming = naming;
            if (!trailing) run.source.folder.chop(1);
            test::FakeDialogs dialogs;

            SaveResults(run.source, dialogs);

            const QStringList expected =
                naming == OutputNaming::Reduced
                    ? QStringList{QStringLiteral("C-reduced.WAV"), QStringLiteral("a-reduced.wav"),
                                  QStringLiteral("b.x-reduced.wav")}
                    : QStringList{QStringLiteral("C.WAV"), QStringLiteral("a.wav"),
                                  QStringLiteral("b.x.wav")};
            EXPECT_EQ(Names(run.box.Path(QStringLiteral("out"))), expected);
            for (int i = 0; i < 3; ++i) {
                const QString saved = run.Out(OutputFileName(run.source.sources[i], naming));
                EXPECT_EQ(test::ReadBytes(saved), test::ReadBytes(run.source.outputs[i]))
                    << S(saved);
                EXPECT_EQ(test::ChannelCount(saved), 1);
                EXPECT_TRUE(QFile::exists(run.source.outputs[i]))
                    << "saving copies, it never moves";
            }
            ASSERT_EQ(dialogs.boxes.size(), 1u);
            EXPECT_EQ(dialogs.boxes[0].text, kDone);
            EXPECT_EQ(dialogs.boxes[0].style, 0);
            EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("Quenlyte"));
        }
    }
}

TEST(SaveResults, ATargetThatIsNoFolderCopiesNothing) {
    FinishedRun run({QStringLiteral("a.wav")});
    const QString file = run.box.MakeFile(QStringLiteral("plain"));
    const QString cases[] = {
        QString(),
        run.box.Path(QStringLiteral("missing")) + Sep(),
        file,
        file + Sep(),
        run.source.folder + QStringLiteral(" "),  // taken literally, not trimmed
    };
    for (const QString& folder : cases) {
        run.source.folder = folder;
        test::FakeDialogs dialogs;
        SaveResults(run.source, dialogs);
        EXPECT_EQ(dialogs.BoxTexts(), QStringList{kNoFolder}) << S(folder);
        EXPECT_EQ(dialogs.boxes[0].style, 0);
        EXPECT_EQ(dialogs.boxes[0].caption, QStringLiteral("Quenlyte"));
        EXPECT_TRUE(Names(run.box.Path(QStringLiteral("out"))).isEmpty()) << S(folder);
    }
}

// A row that failed to reduce has no copy: it is passed over without a report, whether its
// temporary file is missing or (a copy judged unusable) still there.
TEST(SaveResults, AFailedRowIsPassedOverWithoutAReport) {
    for (bool leftover : {false, true}) {
        FinishedRun run(
            {QStringLiteral("a.wav"), QStringLiteral("bad.wav"), QStringLiteral("c.wav")});
        run.source.failed = {1};
        if (!leftover) QFile::remove(run.source.outputs[1]);
        test::FakeDialogs dialogs;

        SaveResults(run.source, dialogs);

        EXPECT_EQ(Names(run.box.Path(QStringLiteral("out"))),
                  (QStringList{QStringLiteral("a-reduced.wav"), QStringLiteral("c-reduced.wav")}))
            << leftover;
        EXPECT_EQ(dialogs.BoxTexts(), QStringList{kDone}) << leftover;
    }
}

// Two rows of one name (x.wav from two folders): the first is saved, the later one is not,
// and the report says why; an older copy there that is no input is replaced. Saving again
// gives the same.
TEST(SaveResults, OfTwoRowsWithOneNameOnlyTheFirstIsSaved) {
    test::Sandbox box;
    Source source;
    source.sources << box.MakeWav(QStringLiteral("one/x.wav"))
                   << box.MakeWav(QStringLiteral("two/x.wav"));
    source.outputs << box.MakeWav(QStringLiteral("temp/rtanek11111111.wav"), 1, 0.1)
                   << box.MakeWav(QStringLiteral("temp/rtanek22222222.wav"), 1, 0.3);
    source.folder = box.MakeFolder(QStringLiteral("out"));
    box.MakeFile(QStringLiteral("out/x-reduced.wav"), "an older copy");

    for (int pass = 0; pass < 2; ++pass) {
        test::FakeDialogs dialogs;
        SaveResults(source, dialogs);
        EXPECT_EQ(dialogs.BoxTexts(),
                  QStringList{QStringLiteral("Saved 1 of 2 files.\nx-reduced.wav: another file of "
                                             "this save has the same name")});
        EXPECT_EQ(Names(box.Path(QStringLiteral("out"))),
                  QStringList{QStringLiteral("x-reduced.wav")});
        EXPECT_EQ(test::ReadBytes(box.Path(QStringLiteral("out/x-reduced.wav"))),
                  test::ReadBytes(source.outputs[0]));
    }

    // As x.wav into the first source's own folder: that source is replaced only after the
    // question, the second row never replaces it.
    source.naming = OutputNaming::SourceName;
    source.folder = box.Path(QStringLiteral("one"));
    const QByteArray first = test::ReadBytes(source.sources[0]);
    const QByteArray second = test::ReadBytes(source.sources[1]);
    test::FakeDialogs dialogs;
    dialogs.boxAnswers = {BoxAnswer::Yes};
    SaveResults(source, dialogs);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].style, style::kYesNo);
    EXPECT_EQ(test::ReadBytes(source.sources[0]), test::ReadBytes(source.outputs[0]));
    EXPECT_NE(test::ReadBytes(source.sources[0]), first);
    EXPECT_EQ(test::ReadBytes(source.sources[1]), second);
}

// Saving x.wav over the sources' own folder asks once how many recordings it replaces;
// "No" leaves every source byte for byte; "Yes" replaces each by its copy, unless the source
// changed after it was reduced.
TEST(SaveResults, ReplacingSourcesIsAskedOnceAndOnlyUnchangedSourcesAreReplaced) {
    FinishedRun run({QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")});
    run.source.naming = OutputNaming::SourceName;
    run.source.folder = run.box.Path(QStringLiteral("in"));
    for (int row = 0; row < 3; ++row) run.source.states[row] = fs::StateOf(run.source.sources[row]);
    QList<QByteArray> before;
    for (const QString& path : run.source.sources) before << test::ReadBytes(path);

    test::FakeDialogs no;
    no.boxAnswers = {BoxAnswer::No};
    SaveResults(run.source, no);
    ASSERT_EQ(no.boxes.size(), 1u);
    EXPECT_EQ(no.boxes[0].text, QStringLiteral("Saving will replace 3 recordings by their "
                                               "one-channel copies. Do you want to go on?"));
    EXPECT_EQ(no.boxes[0].style, style::kYesNo);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(test::ReadBytes(run.source.sources[row]), before[row]);

    // b.wav is recorded again (longer) while the results show.
    run.box.MakeWav(QStringLiteral("in/b.wav"), 2, 0.6);
    const QByteArray rerecorded = test::ReadBytes(run.source.sources[1]);
    test::FakeDialogs yes;
    yes.boxAnswers = {BoxAnswer::Yes};
    SaveResults(run.source, yes);
    ASSERT_EQ(yes.boxes.size(), 2u);
    EXPECT_EQ(yes.boxes[1].text,
              QStringLiteral("Saved 2 of 3 files.\nb.wav: the source changed after it was "
                             "reduced: reduce it again"));
    EXPECT_EQ(test::ReadBytes(run.source.sources[0]), test::ReadBytes(run.source.outputs[0]));
    EXPECT_EQ(test::ReadBytes(run.source.sources[1]), rerecorded);
    EXPECT_EQ(test::ReadBytes(run.source.sources[2]), test::ReadBytes(run.source.outputs[2]));
}

// The target folder disappears in the middle of a long save: one report at the end, no box
// per file.
TEST(SaveResults, AFolderThatDisappearsMidSaveIsReportedOnce) {
    test::Sandbox box;
    Source source;
    const QString copy = box.MakeWav(QStringLiteral("temp/rtanek11111111.wav"), 1, 0.05);
    for (int i = 0; i < 300; ++i) {
        source.sources << box.MakeFile(QStringLiteral("in/take%1.wav").arg(i), "x");
        source.outputs << copy;
    }
    source.folder = box.MakeFolder(QStringLiteral("out"));
    int files = 0;
    source.onEachFile = [&] {
        if (++files == 40) QDir(source.folder).removeRecursively();
    };
    test::FakeDialogs dialogs;

    SaveResults(source, dialogs);

    ASSERT_EQ(dialogs.boxes.size(), 1u) << S(dialogs.BoxTexts().join(u'\n'));
    const QStringList lines = dialogs.boxes[0].text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Saved 39 of 300 files."));
    EXPECT_EQ(lines.size(), 2) << "the save stops at the first file that finds the folder gone";
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("take39-reduced.wav: ")))
        << S(lines.value(1));
}

// Of many files not saved the report names 20 and counts the rest.
TEST(SaveResults, TheReportNamesTwentyFilesAndCountsTheRest) {
    test::Sandbox box;
    Source source;
    const QString copy = box.MakeWav(QStringLiteral("temp/rtanek11111111.wav"), 1, 0.05);
    source.folder = box.MakeFolder(QStringLiteral("out"));
    for (int i = 0; i < 25; ++i) {
        source.sources << box.MakeFile(QStringLiteral("in%1/x.wav").arg(i), "x");
        source.outputs << copy;
    }
    test::FakeDialogs dialogs;
    SaveResults(source, dialogs);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    const QStringList lines = dialogs.boxes[0].text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("Saved 1 of 25 files."));
    EXPECT_EQ(lines.size(), 22);
    EXPECT_EQ(lines.value(21), QStringLiteral("and 4 more"));
}

TEST(SaveResults, ATargetThatCannotBeWrittenStaysAsItWas) {
    enum class Obstacle { DiskFull, FolderInTheWay, ReadOnlyFile };
    for (Obstacle obstacle :
         {Obstacle::DiskFull, Obstacle::FolderInTheWay, Obstacle::ReadOnlyFile}) {
        if (obstacle == Obstacle::ReadOnlyFile && ::geteuid() == 0) continue;  // root writes anyway
        FinishedRun run({QStringLiteral("a.wav")});
        const QByteArray old = "the copy saved last week";
        const QString kept = run.box.MakeFile(QStringLiteral("out/a-reduced.wav"), old);
        if (obstacle == Obstacle::FolderInTheWay) {
            QFile::remove(kept);
            run.box.MakeFolder(QStringLiteral("out/a-reduced.wav"));
        }
        if (obstacle == Obstacle::ReadOnlyFile) QFile::setPermissions(kept, QFile::ReadOwner);
        const QStringList before = Names(run.box.Path(QStringLiteral("out")));
        test::FakeDialogs dialogs;
        {
            std::unique_ptr<test::FileSizeLimit> limit;
            if (obstacle == Obstacle::DiskFull) limit = std::make_unique<test::FileSizeLimit>(100);
            SaveResults(run.source, dialogs);
        }

        const int which = static_cast<int>(obstacle);
        EXPECT_EQ(Names(run.box.Path(QStringLiteral("out"))), before)
            << which << ": no partial file left";
        if (obstacle != Obstacle::FolderInTheWay) {
            EXPECT_EQ(test::ReadBytes(kept), old) << which;
        }
        // One report: nothing saved, and why.
        ASSERT_EQ(dialogs.boxes.size(), 1u) << which;
        EXPECT_TRUE(dialogs.boxes[0].text.startsWith(
            QStringLiteral("Saved 0 of 1 files.\na-reduced.wav: ")))
            << which << S(dialogs.boxes[0].text);
    }
}

// A link at the target's name (x-reduced.wav pointing at the original x.wav) is replaced by
// the copy; the original stays byte for byte.
TEST(SaveResults, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    FinishedRun run({QStringLiteral("a.wav")});
    const QByteArray original = test::ReadBytes(run.source.sources[0]);
    const QString target = run.Out(QStringLiteral("a-reduced.wav"));
    ASSERT_TRUE(QFile::link(run.source.sources[0], target));
    test::FakeDialogs dialogs;

    SaveResults(run.source, dialogs);

    EXPECT_EQ(test::ReadBytes(run.source.sources[0]), original);
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(test::ReadBytes(target), test::ReadBytes(run.source.outputs[0]));
    EXPECT_EQ(dialogs.BoxTexts(), QStringList{kDone});
}

// The user left the results window during the save: nothing more is copied or said.
TEST(SaveResults, AStoppedSaveEndsWithoutAWord) {
    FinishedRun run({QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    run.source.stopped = true;
    test::FakeDialogs dialogs;
    SaveResults(run.source, dialogs);
    EXPECT_TRUE(Names(run.box.Path(QStringLiteral("out"))).isEmpty());
    EXPECT_TRUE(dialogs.boxes.empty());
}

}  // namespace
}  // namespace quenlyte
