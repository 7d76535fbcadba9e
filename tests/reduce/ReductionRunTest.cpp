#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <optional>

#include "ReduceTestSupport.h"
#include "base/ErrorTrap.h"
#include "base/Paths.h"
#include "reduce/CarriedTool.h"
#include "reduce/FileSize.h"
#include "reduce/ReductionRun.h"
#include "reduce/WorkFolder.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// Writes bytes and makes the file readable, writable and runnable only by its owner. An ASSERT
// failure here returns only from this helper, not from the calling test.
void WriteExecutable(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// One main window's worth of parts around a run: real files, real sox, a real working
// folder below the sandbox's temporary folder; dialogs, randomness and windows stand-ins.
struct RunFixture {
    // With fixedRandom the scripted t.random supplies every draw, so names are predictable.
    // Otherwise SystemRandom is used. Member order matters: t and systemRandom are declared before
    // services, and run comes last because it takes references to all the others.
    explicit RunFixture(bool fixedRandom = false)
        : services{t.dialogs, t.shell, fixedRandom ? static_cast<IRandom&>(t.random) : systemRandom,
                   t.settings, t.environment} {}

    test::TestServices t;
    SystemRandom systemRandom;
    Services services;
    FileListModel files;
    test::ProgressRecorder bar;
    PointerState pointer;
    test::FakeReductionHost host;
    ReductionRun run{services, files, bar, pointer, host};

    // The private folder below the sandbox's temporary folder, and this program's own work
    // folder inside it (made by the first call).
    QString Private() const {
        // The folder name carries the effective user id, so each user gets a separate folder under
        // the temporary folder.
        return t.environment.TempFolder() + QStringLiteral("/quenlyte-") +
               QString::number(::geteuid());
    }
    // Each call goes through PrepareWorkFolder, so calling it before a run creates the folder that
    // the run will then reuse.
    QString Work() const { return PrepareWorkFolder(t.environment.TempFolder()); }
    QString AddWav(const QString& name, int channels = 2, int bits = 16) {
        const QString path = t.sandbox.MakeWav(QStringLiteral("in/") + name, channels, 0.2, bits);
        files.Append(path);
        return path;
    }
    QString AddFile(const QString& name, const QByteArray& bytes) {
        const QString path = t.sandbox.MakeFile(QStringLiteral("in/") + name, bytes);
        files.Append(path);
        return path;
    }
    const ResultRecord& Record() const { return host.record; }
    // Column 2 of the results record holds the after-size cell, whose tool tip carries the note or
    // reason.
    QString ToolTip(int row) const {
        return host.record.data(host.record.index(row, 2), Qt::ToolTipRole).toString();
    }
    // True if any carried file is still in the working folder. A finished run must delete every
    // one of them.
    bool AnyToolLeft() const {
        for (const CarriedFile& file : kCarriedFiles) {
            if (QFileInfo::exists(Work() + QLatin1Char('/') + QLatin1String(file.fileName)))
                return true;
        }
        return false;
    }
    // Puts a file into the working folder before the run, as a leftover would be.
    QString Plant(const QString& name, const QByteArray& bytes) {
        const QString path = Work() + QLatin1Char('/') + name;
        WriteExecutable(path, bytes);
        return path;
    }
    // The run is back to idle, the results window shown once.
    void ExpectIdleAfterRun() const {
        EXPECT_FALSE(run.Busy());
        EXPECT_EQ(pointer.Code(), PointerState::kDefault);
        EXPECT_EQ(bar.Value(), 0);
        EXPECT_EQ(bar.Text(), QStringLiteral("Progress Bar"));
        EXPECT_EQ(host.shows, 1);
        EXPECT_FALSE(AnyToolLeft());
    }
};

TEST(ReductionRun, ReducesEveryKindOfWavToOneChannelInListOrder) {
    RunFixture f;
    struct Case {
        const char* name;
        int channels;
        int bits;
    };
    // Names with quotes, $, &, parentheses and non-ASCII letters check that sox gets them as plain
    // arguments. The repeated stereo16.wav checks that a duplicate gets its own row and copy.
    const Case cases[] = {
        {"stereo16.wav", 2, 16},
        {"stereo24.wav", 2, 24},
        {"six channels.wav", 6, 16},
        {"mono.wav", 1, 16},
        {"it's \"quoted\" $HOME & (more).wav", 2, 16},
        {"Ünïcødé ñame €.wav", 2, 16},
        {"v1.2/Take.One.WAV", 2, 16},  // a dot in the folder, the extension's case kept
        {"stereo16.wav", 2, 16},       // listed twice: reduced twice
    };
    for (const Case& c : cases) f.AddWav(QString::fromUtf8(c.name), c.channels, c.bits);

    test::ClickAndWait(f.run);

    EXPECT_TRUE(f.t.dialogs.boxes.empty())
        << f.t.dialogs.BoxTexts().join(QLatin1Char('\n')).toStdString();
    const int n = static_cast<int>(std::size(cases));
    ASSERT_EQ(f.Record().Count(), n);
    ASSERT_EQ(f.Record().mColFiles.size(), n);
    // Putting the outputs in a set proves each of the n copies got a distinct name, duplicates
    // included.
    EXPECT_EQ(QSet<QString>(f.Record().mColFiles.begin(), f.Record().mColFiles.end()).size(), n);
    for (int i = 0; i < n; ++i) {
        const ResultRecord::Row& row = f.Record().RowAt(i);
        const QString output = f.Record().mColFiles[i];
        SCOPED_TRACE(row.source.toStdString());
        EXPECT_EQ(row.source, f.files.Text(i));
        EXPECT_EQ(row.sizeBefore, FormatFileSize(FileSize2(row.source)));
        EXPECT_FALSE(row.Failed()) << row.reason.toStdString();
        EXPECT_EQ(row.sizeAfter, FormatFileSize(FileSize2(output)));
        EXPECT_EQ(QFileInfo(output).absolutePath(), f.Work());
        const QString extension = QFileInfo(row.source).suffix();
        // Temporary names are "rtanek", eight digits 1–9, and the source's own extension with its
        // case kept, so Take.One.WAV gives a ".WAV" copy.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^rtanek[1-9]{8}\\.") + extension + QLatin1Char('$'))
                .match(QFileInfo(output).fileName())
                .hasMatch())
            << output.toStdString();
        EXPECT_EQ(test::ChannelCount(output), 1);
        // The tool tip of a reduced row says how its copy was made, nothing else.
        EXPECT_EQ(f.ToolTip(i), row.note);
        if (QFileInfo(row.source).fileName() == QStringLiteral("mono.wav")) {
            EXPECT_EQ(row.note, QStringLiteral("already one channel: the copy is the same audio"));
        }
    }
    // After file i of n the bar reads i·100/n, which with 8 files is 12.5, 25 … 100. A final 0
    // resets it.
    std::vector<double> expectedValues;
    for (int i = 1; i <= n; ++i) expectedValues.push_back(i * 100.0 / n);
    expectedValues.push_back(0);
    EXPECT_EQ(f.bar.values, expectedValues);
    f.ExpectIdleAfterRun();
}

TEST(ReductionRun, TwoFilesMoveTheBarAndRunTheCarriedToolFromThePrivateFolder) {
    RunFixture f;
    f.AddWav(QStringLiteral("a.wav"));
    f.AddWav(QStringLiteral("b.wav"));
    QStringList seen;
    QStringList toolFindings;
    // Inspects the working folder each time a "Processing: " caption appears, while sox for that
    // file is about to run.
    f.bar.onText = [&](const QString& text) {
        if (!text.startsWith(QStringLiteral("Processing: "))) return;
        seen.append(text + QStringLiteral(" at ") + QString::number(f.bar.Value()) +
                    QStringLiteral(" pointer ") + QString::number(f.pointer.Code()));
        for (const CarriedFile& file : kCarriedFiles) {
            const QString path = f.Work() + QLatin1Char('/') + QLatin1String(file.fileName);
            const bool same = test::ReadBytes(path) == LoadCustomResource(file.resourceId);
            const auto mode = QFileInfo(path).permissions();
            toolFindings.append(QLatin1String(file.fileName) +
                                (same ? QStringLiteral(" same") : QStringLiteral(" differs")) +
                                (file.isProgram
                                     ? QStringLiteral(" mode ") + QString::number(mode, 16)
                                     : QString()));
        }
    };

    test::ClickAndWait(f.run);

    seen.removeDuplicates();
    // The bar already holds the file's share (50, then 100) when its caption is set, and the
    // pointer keeps code 11 throughout the run.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Processing: a.wav at 50 pointer 11"),
                                 QStringLiteral("Processing: b.wav at 100 pointer 11")}));
    toolFindings.removeDuplicates();
    // The program only for its owner: read, write, run (Qt shows owner and user bits: 0x7700).
    QStringList expected{QStringLiteral("sox same mode 7700")};
    for (const CarriedFile& file : kCarriedFiles) {
        if (!file.isProgram) expected << QLatin1String(file.fileName) + QStringLiteral(" same");
    }
    EXPECT_EQ(toolFindings, expected);
    // No group or other bits may be set on the working folder.
    EXPECT_EQ(QFileInfo(f.Work()).permissions() & 0x0077, 0) << "the working folder is private";
    EXPECT_EQ(f.Record().Count(), 2);
    EXPECT_EQ(test::ChannelCount(f.Record().mColFiles[1]), 1);
    f.ExpectIdleAfterRun();
}

// Three unreadable sources fail with their own reasons and the good file after them is still
// reduced.
TEST(ReductionRun, FilesSoxCannotReadFailAndTheRunGoesOn) {
    RunFixture f;
    const QString nearMatch = f.t.sandbox.MakeWav(QStringLiteral("in/Take 1.wav"));
    const QByteArray nearMatchBytes = test::ReadBytes(nearMatch);
    f.files.Append(f.t.sandbox.Path(QStringLiteral("in/missing.wav")));
    f.AddFile(QStringLiteral("text.wav"), "this is not a wave file");
    // With wildcards on, sox would read "Take 1.wav" for this name and report success.
    f.AddFile(QStringLiteral("Take [1].wav"), "not a wave either");
    f.AddWav(QStringLiteral("good.wav"));

    test::ClickAndWait(f.run);

    EXPECT_TRUE(f.t.dialogs.boxes.empty());
    ASSERT_EQ(f.Record().Count(), 4);
    ASSERT_EQ(f.Record().mColFiles.size(), 4);
    // The missing file measures 0, which formats as empty text. "this is not a wave file" is 23
    // bytes and "not a wave either" is 17.
    const char* expectedBefore[] = {"", "23 Bytes", "17 Bytes"};
    for (int i = 0; i < 3; ++i) {
        const ResultRecord::Row& row = f.Record().RowAt(i);
        SCOPED_TRACE(row.source.toStdString());
        EXPECT_TRUE(row.Failed());
        EXPECT_EQ(row.sizeBefore, QString::fromUtf8(expectedBefore[i]));
        EXPECT_EQ(row.sizeAfter, QStringLiteral("Fail to reduce"));
        // A missing file fails in SoX's words; a file that is no WAV is named as such.
        EXPECT_TRUE(row.reason.contains(i == 0 ? QStringLiteral(" FAIL ")
                                               : QStringLiteral("not a WAV file")))
            << row.reason.toStdString();
        EXPECT_EQ(f.ToolTip(i), row.reason);
        EXPECT_FALSE(QFileInfo::exists(f.Record().mColFiles[i]));
    }
    EXPECT_FALSE(f.Record().RowAt(3).Failed());
    EXPECT_EQ(test::ChannelCount(f.Record().mColFiles[3]), 1);
    // The near-match file must be byte-for-byte unchanged, proving sox read no other file in its
    // place.
    EXPECT_EQ(test::ReadBytes(nearMatch), nearMatchBytes);
    f.ExpectIdleAfterRun();
}

// An empty list stops before any work: one box, the results record never asked for, the bar
// untouched, and the private folder never created.
TEST(ReductionRun, AnEmptyListOnlySaysNoFilesAdded) {
    RunFixture f;
    test::ClickAndWait(f.run);

    ASSERT_EQ(f.t.dialogs.boxes.size(), 1u);
    EXPECT_EQ(f.t.dialogs.boxes[0].text, QStringLiteral("No files added."));
    EXPECT_EQ(f.t.dialogs.boxes[0].style, 0);
    EXPECT_EQ(f.t.dialogs.boxes[0].caption, QStringLiteral("Quenlyte"));
    EXPECT_EQ(f.host.resultsCalls, 0);
    EXPECT_EQ(f.host.shows, 0);
    EXPECT_TRUE(f.bar.texts.isEmpty());
    EXPECT_TRUE(f.bar.values.empty());
    EXPECT_EQ(f.pointer.Code(), PointerState::kDefault);
    EXPECT_FALSE(QFileInfo::exists(f.Private()));
    EXPECT_FALSE(f.run.Busy());
}

// The planted sox records libz.so.1's modification time and whether libsox.so.3 is non-empty, then
// runs the real sox. Its use proves planted files are run as found.
TEST(ReductionRun, ToolFilesAlreadyPresentAreUsedUntouchedAndDeleted) {
    RunFixture f;
    const QString marker = f.t.sandbox.Path(QStringLiteral("marker"));
    // A leftover library with an old date, and a leftover program that notes what it finds.
    const QString libz = f.Plant(QStringLiteral("libz.so.1"), LoadCustomResource(103));
    {
        QFile file(libz);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)),
                         QFileDevice::FileModificationTime);
    }
    const qint64 oldTime = QFileInfo(libz).lastModified().toSecsSinceEpoch();
    // The planted libz.so.1 holds LoadCustomResource(103)'s bytes with an old date, so a rewrite
    // would change the time the script records.
    f.Plant(QStringLiteral("sox"),
            QByteArray("#!/bin/sh\n"
                       "dir=$(dirname \"$0\")\n"
                       "stat -c %Y \"$dir/libz.so.1\" >> '") +
                QFile::encodeName(marker) +
                QByteArray("'\n"
                           "test -s \"$dir/libsox.so.3\" && echo written >> '") +
                QFile::encodeName(marker) +
                QByteArray("'\n"
                           "exec sox \"$@\"\n"));
    f.AddWav(QStringLiteral("a.wav"));
    f.AddWav(QStringLiteral("b.wav"), 6);

    test::ClickAndWait(f.run);

    const QString line = QString::number(oldTime) + QStringLiteral("\nwritten\n");
    // Two files give two script runs, and each must see the old time unchanged and libsox.so.3
    // present.
    EXPECT_EQ(QString::fromUtf8(test::ReadBytes(marker)), line + line);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(f.Record().RowAt(i).Failed()) << f.Record().RowAt(i).reason.toStdString();
        EXPECT_EQ(test::ChannelCount(f.Record().mColFiles[i]), 1);
    }
    f.ExpectIdleAfterRun();
}

TEST(ReductionRun, OnlyACleanEndWithAWholeCopyCountsAsReduced) {
    struct Case {
        const char* what;
        const char* script;  // a stand-in for sox; its last argument ($last) is the output
        bool reduced;
        const char* toolTip;
    };
    // Only a zero-exit run that leaves a whole copy counts as reduced. A partial copy fails
    // whatever sox says, and only a FAIL line about space adds the full-disk hint.
    const Case cases[] = {
        {"clean end", "exec sox \"$@\"", true, ""},
        // Ended cleanly and said nothing, but what it wrote is no whole copy.
        {"cut copy", "printf partial > \"$last\"; exit 0", false, "the copy is incomplete"},
        // The reason names a full disk only where SoX says so (or the disk is full).
        {"full disk",
         "printf partial > \"$last\"; echo 'sox FAIL sox: No space left on device' >&2; exit 0",
         false, "the copy is incomplete: the disk may be full"},
        {"error status", "printf partial > \"$last\"; echo 'sox WARN x' >&2; exit 2", false,
         "SoX cannot read this WAV: sox WARN x"},
        {"killed", "printf partial > \"$last\"; kill -9 $$", false, "the copy is incomplete"},
        {"no output", "exit 0", false, "the copy is incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f;
        // `for last; do :; done` leaves $last set to the final argument, which is the output path.
        f.Plant(QStringLiteral("sox"),
                QByteArray("#!/bin/sh\nfor last; do :; done\n") + c.script + "\n");
        f.AddWav(QStringLiteral("a.wav"));

        test::ClickAndWait(f.run);

        ASSERT_EQ(f.Record().Count(), 1);
        const ResultRecord::Row& row = f.Record().RowAt(0);
        EXPECT_EQ(row.Failed(), !c.reduced);
        EXPECT_EQ(row.sizeAfter, c.reduced ? FormatFileSize(FileSize2(f.Record().mColFiles[0]))
                                           : QStringLiteral("Fail to reduce"));
        EXPECT_EQ(f.ToolTip(0), QString::fromUtf8(c.toolTip));
        // A partial output must not stay behind to be saved as a result.
        EXPECT_EQ(QFileInfo::exists(f.Record().mColFiles[0]), c.reduced);
        EXPECT_TRUE(f.t.dialogs.boxes.empty());
        f.ExpectIdleAfterRun();
    }
}

// Each case plants a sox that would touch the marker, inside a folder the run must refuse. The
// refusal must give one error box and failed rows, and the planted program must never run.
TEST(ReductionRun, ARefusedWorkingFolderIsReportedOnceAndNothingInItRuns) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(RunFixture&, const QByteArray& sox)> arrange;
    };
    auto makeFolder = [](const QString& path, mode_t mode, const QByteArray& sox) {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        WriteExecutable(path + QStringLiteral("/sox"), sox);
    };
    std::vector<Case> cases = {
        {"the temporary folder lies below a plain file",
         [](RunFixture& f, const QByteArray&) {
             f.t.environment.SetTempFolder(f.t.sandbox.MakeFile(QStringLiteral("plain")) +
                                           QStringLiteral("/temp"));
         }},
        {"a plain file in its place",
         [](RunFixture& f, const QByteArray&) {
             f.t.sandbox.MakeFile(QStringLiteral("temp/quenlyte-") + QString::number(::geteuid()));
         }},
        {"a symbolic link to another folder",
         [&](RunFixture& f, const QByteArray& sox) {
             makeFolder(f.t.sandbox.Path(QStringLiteral("elsewhere")), 0700, sox);
             QFile::link(f.t.sandbox.Path(QStringLiteral("elsewhere")), f.Private());
         }},
        {"open to everybody",
         [&](RunFixture& f, const QByteArray& sox) { makeFolder(f.Private(), 0777, sox); }},
        {"open to the group",
         [&](RunFixture& f, const QByteArray& sox) { makeFolder(f.Private(), 0750, sox); }},
    };
    // Changing the folder's owner needs root, so that case is only added when running as root.
    if (root) {
        cases.push_back(
            {"owned by another user", [&](RunFixture& f, const QByteArray& sox) {
                 makeFolder(f.Private(), 0700, sox);
                 ASSERT_EQ(::chown(QFile::encodeName(f.Private()).constData(), 65534, 65534), 0);
             }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f;
        const QString marker = f.t.sandbox.Path(QStringLiteral("marker"));
        c.arrange(f, QByteArray("#!/bin/sh\ntouch '") + QFile::encodeName(marker) + "'\n");
        f.AddWav(QStringLiteral("a.wav"));
        f.AddWav(QStringLiteral("b.wav"));

        test::ClickAndWait(f.run);

        ASSERT_EQ(f.t.dialogs.boxes.size(), 1u)
            << f.t.dialogs.BoxTexts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(f.t.dialogs.boxes[0].caption, QStringLiteral("Application Error"));
        EXPECT_TRUE(f.t.dialogs.boxes[0].text.contains(
            QStringLiteral("in Tolvane2021/08/31.Form1.PushButton2_Click at line 110\r\r")))
            << f.t.dialogs.boxes[0].text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker)) << "a program in a refused folder was run";
        ASSERT_EQ(f.Record().Count(), 2);
        EXPECT_EQ(f.Record().mColFiles.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(f.Record().RowAt(i).Failed());
            EXPECT_FALSE(f.ToolTip(i).isEmpty());
            // Every failed row's tool tip is the start of the one box's text, so the reason is
            // reported once and shared by all rows.
            EXPECT_TRUE(f.t.dialogs.boxes[0].text.startsWith(f.ToolTip(i)));
        }
        EXPECT_FALSE(f.run.Busy());
        EXPECT_EQ(f.host.shows, 1);
        EXPECT_EQ(f.bar.Text(), QStringLiteral("Progress Bar"));
    }
}

TEST(ReductionRun, TemporaryNamesAreDrawnAgainWhileTheNameExists) {
    // Fixed randomness is used so every temporary name can be predicted.
    RunFixture f(true);
    // The first eight draws of 0.0 form rtanek11111111.wav, which is planted. The name is drawn
    // again from eight 0.999 draws, giving rtanek99999999.wav.
    for (int i = 0; i < 8; ++i) f.t.random.values.push_back(0.0);
    for (int i = 0; i < 8; ++i) f.t.random.values.push_back(0.999);
    const QString taken = f.Plant(QStringLiteral("rtanek11111111.wav"), "taken");
    f.AddWav(QStringLiteral("a.wav"));

    test::ClickAndWait(f.run);

    ASSERT_EQ(f.Record().mColFiles.size(), 1);
    EXPECT_EQ(f.Record().mColFiles[0], f.Work() + QStringLiteral("/rtanek99999999.wav"));
    // The taken file keeps its bytes, so an existing name is never overwritten.
    EXPECT_EQ(test::ReadBytes(taken), QByteArray("taken"));
    EXPECT_EQ(test::ChannelCount(f.Record().mColFiles[0]), 1);
}

TEST(ReductionRun, AClickDuringARunDoesNothing) {
    RunFixture f;
    f.AddWav(QStringLiteral("a.wav"));
    f.AddWav(QStringLiteral("b.wav"));
    int clicks = 0;
    // Clicks again, from inside the run, as soon as the first file's caption appears. That click
    // must start nothing and show no box.
    f.bar.onText = [&](const QString& text) {
        if (clicks == 0 && text.startsWith(QStringLiteral("Processing: "))) {
            ++clicks;
            EXPECT_TRUE(f.run.Busy());
            f.run.PushButton2_Click();
        }
    };

    test::ClickAndWait(f.run);

    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(f.Record().Count(), 2);
    EXPECT_EQ(f.Record().mColFiles.size(), 2);
    EXPECT_TRUE(f.t.dialogs.boxes.empty());
    f.ExpectIdleAfterRun();
}

TEST(ReductionRun, EndingTheProgramMidRunStopsAndLeavesNoTemporaryFiles) {
    RunFixture f;
    f.AddWav(QStringLiteral("a.wav"));
    f.AddWav(QStringLiteral("b.wav"));
    f.AddWav(QStringLiteral("c.wav"));
    f.bar.onText = [&](const QString& text) {
        // Abandon is called when b.wav's caption appears, so a.wav and b.wav have rows but c.wav
        // is never started.
        if (text == QStringLiteral("Processing: b.wav")) f.run.Abandon();
    };

    test::ClickAndWait(f.run);

    EXPECT_FALSE(f.run.Busy());
    EXPECT_EQ(f.Record().Count(), 2);  // c.wav was never started
    // An abandoned run never shows the results window, and it deletes every copy it made as well
    // as the tool files.
    EXPECT_EQ(f.host.shows, 0);
    EXPECT_FALSE(f.AnyToolLeft());
    for (const QString& output : f.Record().mColFiles) EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(f.t.dialogs.boxes.empty());
}

TEST(ReductionRun, SoxOptionsInTheEnvironmentAreIgnored) {
    RunFixture f;
    f.AddWav(QStringLiteral("a.wav"));
    // With SOX_OPTS=--version sox would print its version and write nothing.
    qputenv("SOX_OPTS", "--version");
    // The variable is removed right after, so it cannot leak into other tests.
    test::ClickAndWait(f.run);
    qunsetenv("SOX_OPTS");

    ASSERT_EQ(f.Record().Count(), 1);
    EXPECT_FALSE(f.Record().RowAt(0).Failed()) << f.Record().RowAt(0).reason.toStdString();
    EXPECT_EQ(test::ChannelCount(f.Record().mColFiles[0]), 1);
}

// The file name is the text after the last slash. The extension is what follows the last dot of
// that name only, empty when the name has no dot or the path ends in a slash.
TEST(ReductionRun, PathPieces) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* extension;
    };
    const Case cases[] = {
        {"/music/song.wav", "song.wav", "wav"},
        {"/music/Song.WAV", "Song.WAV", "WAV"},
        {"/music/take.2.wav", "take.2.wav", "wav"},
        {"/music/v1.2/song", "song", ""},  // the last dot is in a folder's name
        {"song.wav", "song.wav", "wav"},
        {"/music/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.fileName))
            << c.path;
        EXPECT_EQ(ExtensionOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension)) << c.path;
    }
}

}  // namespace
}  // namespace quenlyte

namespace quenlyte {
namespace {

// A damaged source keeps its row but is marked; a pipe fails at once; a copy the disk had no
// room for fails; none of the reasons shows the work folder.
TEST(ReductionRun, DamagedSourcesAreMarkedAndCopiesWithoutRoomFail) {
    // The record is given a decoration so a marked row can be checked through DecorationRole.
    RunFixture f;
    f.host.record.SetWarningDecoration(QStringLiteral("warning icon"));
    const QByteArray whole =
        test::ReadBytes(f.t.sandbox.MakeWav(QStringLiteral("model.wav"), 2, 1.0));
    // Half of a one-second stereo WAV makes a cut source that sox still converts, with a warning.
    f.AddFile(QStringLiteral("cut.wav"), whole.left(whole.size() / 2));
    const QString pipe = f.t.sandbox.Path(QStringLiteral("in/pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    f.files.Append(pipe);
    f.AddFile(QStringLiteral("big.wav"), whole);
    // While sox writes the copy of big.wav, no file may grow past 20 KB, as on a full disk.
    std::optional<test::FileSizeLimit> full;
    // The size limit is set only while big.wav is processed, so the earlier files are unaffected.
    // It is lifted after the run.
    f.bar.onText = [&](const QString& text) {
        if (text == QStringLiteral("Processing: big.wav")) full.emplace(20000);
    };

    test::ClickAndWait(f.run);
    full.reset();

    ASSERT_EQ(f.Record().Count(), 3);
    const ResultRecord::Row& cut = f.Record().RowAt(0);
    EXPECT_FALSE(cut.Failed());
    EXPECT_TRUE(f.ToolTip(0).contains(QStringLiteral("Premature EOF")))
        << f.ToolTip(0).toStdString();
    const QModelIndex cutCell = f.host.record.index(0, 2);
    EXPECT_EQ(f.host.record.data(cutCell, Qt::DecorationRole).toString(),
              QStringLiteral("warning icon"));
    // The test counts a 44-byte header and 4 bytes per stereo 16-bit frame, so the copy must keep
    // every frame the cut source holds.
    EXPECT_EQ(test::SampleFrames(f.Record().mColFiles[0]), (whole.size() / 2 - 44) / 4);

    EXPECT_TRUE(f.Record().RowAt(1).Failed());
    EXPECT_EQ(f.ToolTip(1), QStringLiteral("it is not a regular file (a pipe or a device)"));

    EXPECT_TRUE(f.Record().RowAt(2).Failed());
    // The reason for the failed copy must not reveal the working folder's path.
    EXPECT_FALSE(f.ToolTip(2).contains(f.Work())) << f.ToolTip(2).toStdString();
    EXPECT_FALSE(QFileInfo::exists(f.Record().mColFiles[2]));
    // A failed row gets no warning decoration, only a source that sox warned about.
    EXPECT_FALSE(f.host.record.data(f.host.record.index(2, 2), Qt::DecorationRole).isValid());
    f.ExpectIdleAfterRun();
}

}  // namespace
}  // namespace quenlyte
