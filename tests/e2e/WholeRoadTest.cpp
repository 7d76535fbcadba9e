// The whole road a person takes: files into the list, "Start Reducing" with the real sox,
// the results window, saving under both names, "< Back" and a second run, closing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <csignal>

#include "app/FileListView.h"
#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/FileSystem.h"
#include "reduce/ResultRecord.h"
#include "results/Form2.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

std::string S(const QString& text) { return text.toStdString(); }

QString Sep() { return QString(fs::Separator()); }

QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void Click(QWidget* window, const char* name) {
    auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    // "Start Reducing" returns at once; the run goes on from the event loop.
    auto* form = qobject_cast<Form1*>(window);
    if (form != nullptr && qstrcmp(name, "PushButton2") == 0) {
        test::WaitUntil([form] { return !form->Run().Busy(); });
    }
}

// With QUENLYTE_SHOTS naming a folder, saves a picture of the window there (for looking at
// the windows under a real display); otherwise does nothing.
void Shoot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("QUENLYTE_SHOTS");
    if (folder.isEmpty()) return;
    QTest::qWait(300);
    window->grab().save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
    if (QScreen* screen = window->screen()) {
        screen->grabWindow(0).save(folder + QStringLiteral("/") + name +
                                   QStringLiteral("-screen.png"));
    }
}

TEST(WholeRoad, FromListedFilesToSavedOneChannelCopies) {
    test::TestServices t;
    // Output names draw digits 1 to 9 in turn, so every name differs from the one before.
    for (int i = 0; i < 200; ++i) t.random.values.push_back((i % 9 + 0.5) / 9);
    const QString in = t.sandbox.MakeFolder(QStringLiteral("in"));
    const QStringList names{QStringLiteral("a.wav"), QStringLiteral("b.x.wav"),
                            QStringLiteral("C.WAV"), QStringLiteral("bad.wav")};
    QStringList sources;
    for (const QString& name : names.mid(0, 3))
        sources << t.sandbox.MakeWav(QStringLiteral("in/") + name, 2);
    sources << t.sandbox.MakeFile(QStringLiteral("in/bad.wav"), "this is text, not sound\n");
    const QString out = t.sandbox.MakeFolder(QStringLiteral("out"));

    Form1 main(t.services);
    main.Form_Load();
    main.show();

    // "Add WAV File(s)": the dialog returns the four files.
    QStringList picked;
    for (const QString& name : names) picked << in + QLatin1Char('/') + name;
    t.dialogs.fileAnswers.push_back({picked});
    Click(&main, "PushButton1");
    ASSERT_EQ(main.List().Texts(), sources);
    Shoot(&main, QStringLiteral("form1-listed"));

    // "Start Reducing" runs the real sox over every file, then swaps the windows.
    t.dialogs.boxes.clear();
    Click(&main, "PushButton2");
    Form2* results = main.ResultsWindow();
    ASSERT_NE(results, nullptr);
    QSignalSpy ended(results, &Form2::ProgramEnded);
    QSignalSpy programEnded(&main, &Form1::ProgramEnded);  // what main() quits on
    EXPECT_TRUE(results->isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(t.dialogs.boxes.empty()) << S(t.dialogs.BoxTexts().join(QStringLiteral(" | ")));

    const ResultRecord& record = results->Record();
    auto* view = results->findChild<QTreeView*>(QStringLiteral("ListView1"));
    ASSERT_EQ(view->model(), &record);
    ASSERT_EQ(record.Count(), 4);
    ASSERT_EQ(record.mColFiles.size(), 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(record.RowAt(row).source, sources[row]);
        EXPECT_FALSE(record.RowAt(row).sizeBefore.isEmpty()) << row;
        if (row < 3) {
            EXPECT_NE(record.RowAt(row).sizeAfter, ResultRecord::kFailToReduce) << row;
            EXPECT_FALSE(record.RowAt(row).sizeAfter.isEmpty()) << row;
            EXPECT_EQ(test::ChannelCount(record.mColFiles[row]), 1) << row;
        }
    }
    const QModelIndex failed = record.index(3, 2);
    EXPECT_EQ(record.data(failed, Qt::DisplayRole).toString(), QStringLiteral("Fail to reduce"));
    const QString tip = record.data(failed, Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.isEmpty());
    EXPECT_NE(tip, ResultRecord::kNoOutput) << "sox says why: " << S(tip);
    EXPECT_FALSE(QFile::exists(record.mColFiles[3]));
    Shoot(results, QStringLiteral("form2-results"));

    // "Save Results" with the "-reduced" names into a typed folder.
    auto* text1 = results->findChild<QLineEdit*>(QStringLiteral("Text1"));
    text1->clear();
    QTest::keyClicks(text1, out);
    auto saveAndExpect = [&](const QStringList& expectedFiles) {
        t.dialogs.boxes.clear();
        Click(results, "PushButton6");
        EXPECT_EQ(Names(out), expectedFiles);
        for (const QString& name : expectedFiles) {
            EXPECT_EQ(test::ChannelCount(out + Sep() + name), 1) << S(name);
        }
        // The failed row has no copy and costs no report: "Done." alone.
        EXPECT_EQ(t.dialogs.BoxTexts(), QStringList{QStringLiteral("Done.")});
    };
    saveAndExpect({QStringLiteral("C-reduced.WAV"), QStringLiteral("a-reduced.wav"),
                   QStringLiteral("b.x-reduced.wav")});

    // Again with the sources' own names, from the same temporary outputs.
    Click(results, "Option4");
    saveAndExpect({QStringLiteral("C-reduced.WAV"), QStringLiteral("C.WAV"),
                   QStringLiteral("a-reduced.wav"), QStringLiteral("a.wav"),
                   QStringLiteral("b.x-reduced.wav"), QStringLiteral("b.x.wav")});

    // A save that cannot write its copies (a full disk) keeps the earlier copies whole.
    QMap<QString, QByteArray> before;
    for (const QString& name : Names(out)) before[name] = test::ReadBytes(out + Sep() + name);
    t.dialogs.boxes.clear();
    {
        test::FileSizeLimit fullDisk(100);
        Click(results, "PushButton6");
    }
    ASSERT_EQ(t.dialogs.boxes.size(), 1u) << "one report for the three copies not saved";
    EXPECT_TRUE(t.dialogs.boxes[0].text.startsWith(QStringLiteral("Saved 0 of 3 files.\n")))
        << S(t.dialogs.boxes[0].text);
    for (const QString& name : Names(out))
        EXPECT_EQ(test::ReadBytes(out + Sep() + name), before[name]) << S(name);
    EXPECT_EQ(Names(out), before.keys());

    // "< Back" deletes the temporary outputs and shows the main list unchanged.
    const QStringList firstOutputs = record.mColFiles;
    t.dialogs.boxes.clear();
    Click(results, "PushButton8");
    for (const QString& output : firstOutputs) EXPECT_FALSE(QFile::exists(output)) << S(output);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(results->isVisible());
    EXPECT_EQ(main.List().Texts(), sources);
    EXPECT_TRUE(t.dialogs.boxes.empty());

    // A second run over one file shows only its own row, in the same window, same choice.
    Click(&main, "PushButton7");  // "Clear List"
    t.dialogs.fileAnswers.push_back({QStringList{sources[1]}});
    Click(&main, "PushButton1");
    ASSERT_EQ(main.List().Count(), 1);
    Click(&main, "PushButton2");
    EXPECT_EQ(main.ResultsWindow(), results);
    EXPECT_TRUE(results->isVisible());
    ASSERT_EQ(record.Count(), 1);
    EXPECT_EQ(record.RowAt(0).source, sources[1]);
    ASSERT_EQ(record.mColFiles.size(), 1);
    EXPECT_TRUE(results->findChild<QRadioButton*>(QStringLiteral("Option4"))->isChecked());
    EXPECT_EQ(text1->text(), out);

    // Closing the results window deletes its outputs and ends the program.
    const QString secondOutput = record.mColFiles[0];
    EXPECT_TRUE(QFile::exists(secondOutput));
    results->close();
    EXPECT_FALSE(QFile::exists(secondOutput));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(programEnded.count(), 1);
}

// The list changes under a run: an entry dragged, one deleted, a folder added (whose end
// puts the pointer back to the arrow). The run still reduces what was listed when it began,
// and every saved copy holds its own source's audio.
TEST(WholeRoad, EveryCopyIsSavedUnderItsOwnSourcesName) {
    test::TestServices t;
    const QStringList names{QStringLiteral("long.wav"), QStringLiteral("short.wav"),
                            QStringLiteral("middle.wav"), QStringLiteral("tiny.wav")};
    const double seconds[] = {2.0, 0.3, 1.0, 0.1};
    QStringList sources;
    for (int i = 0; i < names.size(); ++i)
        sources << t.sandbox.MakeWav(QStringLiteral("in/") + names[i], 2, seconds[i]);
    const QString later = t.sandbox.MakeFolder(QStringLiteral("later"));
    t.sandbox.MakeWav(QStringLiteral("later/added.wav"), 2, 0.5);
    const QString out = t.sandbox.MakeFolder(QStringLiteral("out"));

    Form1 main(t.services);
    main.Form_Load();
    main.show();
    for (const QString& source : sources) main.List().Append(source);

    // "Start Reducing" returns at once; the run goes on from the event loop meanwhile.
    QTest::mouseClick(main.findChild<QAbstractButton*>(QStringLiteral("PushButton2")),
                      Qt::LeftButton);
    ASSERT_TRUE(main.Run().Busy());
    QStringList duringRun;
    {
        t.dialogs.folderAnswers.push_back(later);
        Click(&main, "PushButton3");  // "Add All WAV File(s) In Folder" ends with the arrow
        FileListView* list = main.ListView();
        QWidget* viewport = list->viewport();
        auto centre = [&](int row) { return list->visualRect(main.List().index(row)).center(); };
        QTest::mousePress(viewport, Qt::LeftButton, {}, centre(0));
        for (int row : {1, 2}) QTest::mouseMove(viewport, centre(row));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(2));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(1));
        QTest::keyClick(list, Qt::Key_Delete);
        Click(&main, "PushButton7");  // "Clear List"
        duringRun = main.List().Texts();
    }
    EXPECT_TRUE(main.Run().Busy());
    test::WaitUntil([&] { return !main.Run().Busy(); });

    // Adding was allowed; moving, deleting and clearing were not.
    EXPECT_EQ(duringRun, sources + QStringList{later + Sep() + QStringLiteral("added.wav")});
    EXPECT_EQ(main.List().Texts(), duringRun);
    Form2* results = main.ResultsWindow();
    ASSERT_NE(results, nullptr);
    const ResultRecord& record = results->Record();
    ASSERT_EQ(record.Count(), sources.size());
    for (int i = 0; i < sources.size(); ++i) EXPECT_EQ(record.RowAt(i).source, sources[i]);

    // The list is free again once the run ended.
    main.List().RemoveAt(4);
    EXPECT_EQ(main.List().Texts(), sources);
    main.List().SetText(0, sources[1]);
    main.List().SetText(1, sources[0]);

    results->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(out);
    Click(results, "PushButton6");
    for (const QString& source : sources) {
        const QString copy =
            out + Sep() + QFileInfo(source).completeBaseName() + QStringLiteral("-reduced.wav");
        SCOPED_TRACE(S(copy));
        EXPECT_EQ(test::ChannelCount(copy), 1);
        EXPECT_EQ(test::SampleFrames(copy), test::SampleFrames(source));
    }
    results->close();
}

// "< Back" pressed during a save: the save stops after the file it is on and raises no box
// for the copies "< Back" deleted.
TEST(WholeRoad, LeavingTheResultsWindowStopsASave) {
    test::TestServices t;
    QStringList sources;
    for (int i = 0; i < 6; ++i)
        sources << t.sandbox.MakeWav(QStringLiteral("in/take%1.wav").arg(i), 2, 0.1);
    const QString out = t.sandbox.MakeFolder(QStringLiteral("out"));
    Form1 main(t.services);
    main.Form_Load();
    main.show();
    for (const QString& source : sources) main.List().Append(source);
    Click(&main, "PushButton2");
    Form2* results = main.ResultsWindow();
    ASSERT_NE(results, nullptr);
    results->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(out);
    t.dialogs.boxes.clear();

    QTimer::singleShot(0, results, [&] { Click(results, "PushButton8"); });
    Click(results, "PushButton6");

    EXPECT_TRUE(t.dialogs.boxes.empty()) << S(t.dialogs.BoxTexts().join(QLatin1Char('\n')));
    EXPECT_LT(Names(out).size(), sources.size());
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(results->isVisible());
    // Whatever was saved is whole.
    for (const QString& name : Names(out)) EXPECT_EQ(test::ChannelCount(out + Sep() + name), 1);
}

}  // namespace
}  // namespace quenlyte
