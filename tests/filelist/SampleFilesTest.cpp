#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "filelist/FileListModel.h"
#include "filelist/SampleFiles.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// Every code from 1 to 255, eight times over: 255 and the key's length 8 share no factor,
// so each code meets each key position once.
QString EveryCodeAtEveryKeyPosition() {
    QString text;
    for (int round = 0; round < 8; ++round) {
        for (int code = 1; code <= 255; ++code) text.append(QChar(code));
    }
    return text;
}

TEST(SampleFiles, ScramblerRoundTripsEveryCodeAndKeepsTheLength) {
    const QString text = EveryCodeAtEveryKeyPosition();
    const QString scrambled = ScrambleText(text, kScrambleKey);
    ASSERT_EQ(scrambled.size(), text.size());
    for (const QChar c : scrambled) {
        ASSERT_GE(c.unicode(), 1);
        ASSERT_LE(c.unicode(), 255);
    }
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(UnscrambleText(scrambled, kScrambleKey), text);

    struct Case {
        QString plain, scrambled;
    };
    const Case cases[] = {
        {QString(), QString()},
        // a 97 + q 113, b 98 + u 117, c 99 + i 105
        {QStringLiteral("abc"), QString(QChar(210)) + QChar(215) + QChar(204)},
        // 255 + q 113 wraps to 113; 1 + u 117 is 118
        {QString(QChar(255)) + QChar(1), QStringLiteral("qv")},
        // the key starts again after eight characters
        {QString(9, QChar(1)), QStringLiteral("rvjmmnbsr")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScrambleText(c.plain, kScrambleKey), c.scrambled) << c.plain.toStdString();
        EXPECT_EQ(UnscrambleText(c.scrambled, kScrambleKey), c.plain) << c.plain.toStdString();
    }
    // Characters beyond 255 come back whole.
    const QString wide = QString::fromUtf8("/home/日本/ünï/😀.wav");
    EXPECT_EQ(UnscrambleText(ScrambleText(wide, kScrambleKey), kScrambleKey), wide);
}

TEST(SampleFiles, ScrambledTextComesBackFromTheSettingsStore) {
    test::Sandbox box;
    const QString file = box.Path(QStringLiteral("settings.ini"));
    const QString text = EveryCodeAtEveryKeyPosition();
    SettingsStore(file).Save(keys::kSnapshot, ScrambleText(text, kScrambleKey));
    EXPECT_EQ(UnscrambleText(SettingsStore(file).Get(keys::kSnapshot, QString()), kScrambleKey),
              text);
}

// A program folder with a Samples folder of two real WAVs.
struct SampleSetup {
    test::TestServices t;
    QString samples = t.sandbox.MakeFolder(QStringLiteral("program/Samples"));
    QString first = t.sandbox.MakeWav(QStringLiteral("program/Samples/one.wav"));
    QString second =
        t.sandbox.MakeWav(QStringLiteral("program/Samples/two.wav"), 2, 0.2, 24, 48000);

    QStringList Recorded() const {
        return UnscrambleText(t.settings.Get(keys::kSnapshot, QString()), kScrambleKey)
            .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }
};

TEST(SampleFiles, TheRecordSurvivesARestartAndIgnoresFilesAddedLater) {
    SampleSetup s;
    TakeSampleSnapshot(s.t.services);
    EXPECT_EQ(QDir(s.samples).entryList(QDir::Files),
              (QStringList{QStringLiteral("one.wav"), QStringLiteral("two.wav")}));
    EXPECT_EQ(s.Recorded().size(), 2);
    EXPECT_TRUE(s.Recorded().contains(s.first) && s.Recorded().contains(s.second));
    EXPECT_FALSE(
        s.t.settings.Get(keys::kSnapshot, QString()).contains(s.first));  // stored scrambled

    // A new file, then a restart: a fresh store on the same file.
    s.t.sandbox.MakeWav(QStringLiteral("program/Samples/three.wav"));
    SettingsStore restarted(s.t.sandbox.Path(QStringLiteral("settings.ini")));
    Services again{s.t.dialogs, s.t.shell, s.t.random, restarted, s.t.environment};
    FileListModel list;
    LoadSampleFiles(again, list);
    EXPECT_EQ(list.Texts(), s.Recorded());
}

TEST(SampleFiles, LoadingAddsMissingSamplesOnceAndAsksWhileThereAreAny) {
    SampleSetup s;
    TakeSampleSnapshot(s.t.services);
    const QStringList recorded = s.Recorded();
    FileListModel list;
    s.t.dialogs.boxAnswers = {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::No};

    LoadSampleFilesClick(s.t.services, list);  // Yes: the folder opens
    EXPECT_EQ(list.Texts(), recorded);
    EXPECT_EQ(s.t.shell.openedFolders, QStringList{s.samples + QStringLiteral("/")});

    LoadSampleFilesClick(s.t.services, list);  // nothing new; No: the folder stays shut
    EXPECT_EQ(list.Texts(), recorded);

    list.Clear();  // removed entries come back, except a sample deleted meanwhile
    ASSERT_TRUE(QFile::remove(recorded[1]));
    LoadSampleFilesClick(s.t.services, list);
    EXPECT_EQ(list.Texts(), QStringList{recorded[0]});

    EXPECT_EQ(s.t.shell.openedFolders.size(), 1);
    ASSERT_EQ(s.t.dialogs.boxes.size(), 3u);
    for (const test::FakeDialogs::Box& box : s.t.dialogs.boxes) {
        EXPECT_EQ(
            box.text,
            QStringLiteral("Would you like this software to open the folder where these sample "
                           "files are stored (so that you can view them before working with "
                           "them)?"));
        EXPECT_EQ(box.style, style::kYesNo);
        EXPECT_EQ(box.caption, QStringLiteral("Quenlyte"));
    }
}

// With no recorded example file to load, the button says so once, in a plain box, and does
// not offer to open a folder.
TEST(SampleFiles, WithoutExamplesTheButtonSaysSoOnce) {
    struct Case {
        const char* what;
        std::function<void(SampleSetup&)> arrange;
    };
    const Case cases[] = {
        {"no record yet (it reads \"False\")", [](SampleSetup&) {}},
        {"an empty record", [](SampleSetup& s) { s.t.settings.Save(keys::kSnapshot, QString()); }},
        {"every recorded file deleted",
         [](SampleSetup& s) {
             TakeSampleSnapshot(s.t.services);
             QFile::remove(s.first);
             QFile::remove(s.second);
         }},
        {"the Samples folder gone",
         [](SampleSetup& s) {
             TakeSampleSnapshot(s.t.services);
             QDir(s.samples).removeRecursively();
         }},
    };
    for (const Case& c : cases) {
        SampleSetup s;
        c.arrange(s);
        FileListModel list;
        LoadSampleFilesClick(s.t.services, list);
        EXPECT_EQ(list.Count(), 0) << c.what;
        ASSERT_EQ(s.t.dialogs.boxes.size(), 1u) << c.what;
        EXPECT_EQ(s.t.dialogs.boxes[0].text, QStringLiteral("No example files were found."));
        EXPECT_EQ(s.t.dialogs.boxes[0].style, style::kOkOnly);
        EXPECT_EQ(s.t.dialogs.boxes[0].caption, QStringLiteral("Quenlyte"));
        EXPECT_TRUE(s.t.shell.openedFolders.isEmpty()) << c.what;
    }
}

TEST(SampleFiles, NoSamplesFolderGivesAnEmptyRecord) {
    test::TestServices t;  // its program folder has no Samples folder
    EXPECT_TRUE(SampleRecordWanted(t.services));
    TakeSampleSnapshot(t.services);
    EXPECT_EQ(t.settings.Get(keys::kSnapshot, QStringLiteral("unset")), QString());
    EXPECT_TRUE(SampleRecordWanted(t.services));  // the next start takes it again
}

// A record taken by another copy of the program (the build tree, before an install) names
// files outside this program's Samples folder: they are never loaded, and the start-up takes
// the record again so that this program's own examples load.
TEST(SampleFiles, ARecordOfAnotherProgramFolderIsNotUsed) {
    SampleSetup s;
    const QString elsewhere = s.t.sandbox.MakeFolder(QStringLiteral("build/src/Samples"));
    const QString built = s.t.sandbox.MakeWav(QStringLiteral("build/src/Samples/built.wav"));
    const QString nested = s.t.sandbox.MakeWav(QStringLiteral("program/Samples/sub/deep.wav"));
    const auto record = [&](const QStringList& paths) {
        s.t.settings.Save(keys::kSnapshot,
                          ScrambleText(paths.join(QLatin1Char('|')), kScrambleKey));
    };
    struct Case {
        const char* what;
        QStringList paths;
        bool wanted;
    };
    const Case cases[] = {
        {"this folder's files", {s.first, s.second}, false},
        {"the build folder's file", {built}, true},
        {"both", {s.first, built}, true},
        {"a file below this folder's subfolder", {nested}, true},
        {"a text that is no path", {QStringLiteral("recorded")}, true},
    };
    for (const Case& c : cases) {
        record(c.paths);
        EXPECT_EQ(SampleRecordWanted(s.t.services), c.wanted) << c.what;
    }

    record({built});
    FileListModel list;
    LoadSampleFiles(s.t.services, list);
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(s.t.dialogs.boxes.size(), 1u);
    EXPECT_EQ(s.t.dialogs.boxes[0].text, kNoSamplesMessage);

    record({built, s.first});  // only this folder's file loads
    LoadSampleFiles(s.t.services, list);
    EXPECT_EQ(list.Texts(), QStringList{s.first});

    TakeSampleSnapshot(s.t.services);  // what the next start does
    EXPECT_FALSE(SampleRecordWanted(s.t.services));
    list.Clear();
    LoadSampleFiles(s.t.services, list);
    EXPECT_EQ(list.Texts(), (QStringList{s.first, s.second}));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST(SampleFiles, TheBuildMakesStereoSamplesBesideTheProgram) {
    test::TestServices t;
    t.environment.SetProgramFolder(
        QDir::toNativeSeparators(QFileInfo(QStringLiteral(QUENLYTE_BUILT_SAMPLES)).absolutePath()));
    const QStringList names = QDir(SamplesFolder(t.environment)).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 3);
    QStringList formats;
    for (const QString& name : names) {
        const QString path = SamplesFolder(t.environment) + QStringLiteral("/") + name;
        EXPECT_EQ(test::ChannelCount(path), 2) << name.toStdString();
        QString bits, rate;
        test::RunProgram(QStringLiteral("soxi"), {QStringLiteral("-b"), path}, &bits);
        test::RunProgram(QStringLiteral("soxi"), {QStringLiteral("-r"), path}, &rate);
        formats << bits.trimmed() + QLatin1Char('/') + rate.trimmed();
    }
    EXPECT_TRUE(formats.contains(QStringLiteral("16/44100")));
    EXPECT_TRUE(formats.contains(QStringLiteral("24/48000")));
    TakeSampleSnapshot(t.services);
    FileListModel list;
    LoadSampleFiles(t.services, list);
    EXPECT_EQ(list.Count(), names.size());
}

}  // namespace
}  // namespace quenlyte
