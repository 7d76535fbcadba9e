/*
 * Drives the results window Form2 through real widgets and checks the effects on its controls, the
 * settings store, the message boxes and the temporary output files. Each test builds a Fixture,
 * which owns fake services, a main file list and a hidden main window, then calls Form_Load before
 * showing or clicking anything. Clicks and key presses go through QTest, so the window's own
 * signal handlers run. FillRun seeds the window's record with three finished rows so that Back,
 * Close and Save Results have outputs to delete or copy.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImageWriter>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "base/SharedRoutines.h"
#include "filelist/FileListModel.h"
#include "platform/FileSystem.h"
#include "results/Form2.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// Turns a QString into a std::string so paths can be streamed into gtest failure messages.
std::string S(const QString& text) { return text.toStdString(); }

// Builds expected paths with the platform's separator, so the same expectations hold on any file
// system.
QString Sep() { return QString(fs::Separator()); }

// A real cursor file: an icon image with the cursor type and a hot spot.
QByteArray CursorFileBytes() {
    // A 32 by 32 ARGB image is enough for the ICO writer to produce a complete single-image file
    // whose header fields can then be changed.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkBlue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The "ico" format needs Qt's ICO image plugin; if it is missing, the buffer stays empty and
    // the byte writes below go past its end.
    QImageWriter(&buffer, "ico").write(image);
    QByteArray bytes = buffer.data();
    bytes[2] = 2;   // type: cursor
    bytes[10] = 4;  // hot spot x
    bytes[12] = 4;  // hot spot y
    return bytes;
}

// The results window with its neighbours: a main list and a main window.
struct Fixture {
    // Declared first, so it is destroyed last and the services it provides outlive the form that
    // holds references to them.
    test::TestServices t;
    FileListModel mainList;
    QWidget mainWindow;
    // Declared last, so the form is destroyed first and leaves its parent mainWindow before that
    // widget is destroyed.
    std::unique_ptr<Form2> form;

    // With no Services given, the form uses the fake ones in t; a test can pass its own set to
    // swap in a broken settings store.
    explicit Fixture(Services* services = nullptr) {
        form = std::make_unique<Form2>(services ? *services : t.services, &mainWindow);
    }
    template <typename T>
    T* Find(const QString& name) const {
        // findChild searches only descendants, so the form itself can never be found by this
        // method.
        return form->findChild<T*>(name);
    }
    QLineEdit* Text1() const { return Find<QLineEdit>(QStringLiteral("Text1")); }
    // The "<absent>" fallback tells a missing key apart from a key stored with empty text.
    QString Stored(const QString& key) const {
        return t.settings.Get(key, QStringLiteral("<absent>"));
    }

    // Rows of a finished run whose outputs are real files in the temporary folder;
    // the second row failed and has none.
    QStringList FillRun() {
        QStringList outputs;
        const QStringList names{QStringLiteral("a.wav"), QStringLiteral("bad.wav"),
                                QStringLiteral("c.wav")};
        for (int i = 0; i < names.size(); ++i) {
            // Each source goes into both the main list and the window's record, so Back can be
            // checked for leaving the main list as it was.
            const QString source = t.sandbox.MakeWav(QStringLiteral("in/") + names[i]);
            mainList.Append(source);
            const int row = form->Record().AddRow(source);
            // Each row gets a path ending in its index, from rtanek11111110.wav to
            // rtanek11111112.wav.
            const QString output =
                t.sandbox.Path(QStringLiteral("temp/rtanek1111111%1.wav").arg(i));
            if (i == 1) {
                // The failed row gets no file on disk, but its path is still appended below, so
                // deleting and saving must cope with a path that points to nothing.
                form->Record().SetFailed(row, QString());
            } else {
                // The second argument makes the output a one-channel file, which the save test
                // later checks through ChannelCount.
                t.sandbox.MakeWav(QStringLiteral("temp/rtanek1111111%1.wav").arg(i), 1);
                // The size 17684 is what the marked-row test later expects to read as "17 KB".
                form->Record().SetReduced(row, Verdict::Reduced, 17684, QString());
            }
            // mColFiles is indexed by row, so it must be appended in the same order that AddRow
            // creates rows.
            form->Record().mColFiles.append(output);
            outputs.append(output);
        }
        return outputs;
    }
};

TEST(Form2, ControlsHaveTheirCaptionsPlacesAndFonts) {
    Fixture f;
    struct Case {
        const char* name;
        const char* className;
        const char* container;
        QString caption;
        int left, top, width, height;
        double pointSize;
    };
    // The places and sizes are given at fifteen times the pixel scale and are divided by 15 below,
    // which truncates; for example 3135 / 15 = 209.
    const Case cases[] = {
        {"ListView1", "QTreeView", "Form2", QString(), 120, 120, 7800, 3135, 9},
        {"Frame3", "QGroupBox", "Form2", QStringLiteral("Output Filename"), 120, 3300, 7800, 1035,
         9},
        {"Option3", "QRadioButton", "Frame3", QStringLiteral("Save x.wav as x-reduced.wav"), 240,
         300, 3135, 255, 9},
        {"Option4", "QRadioButton", "Frame3", QStringLiteral("Save x.wav as x.wav"), 240, 650, 2895,
         255, 9},
        {"Frame1", "QGroupBox", "Form2", QStringLiteral("Save File(s) To This Folder"), 120, 4395,
         7800, 810, 9},
        {"Text1", "QLineEdit", "Frame1", QString(), 240, 300, 6540, 345, 9},
        {"PushButton7", "QPushButton", "Frame1", QStringLiteral("..."), 6960, 300, 600, 345, 11.25},
        {"PushButton8", "QPushButton", "Form2", QStringLiteral("< Back"), 120, 5325, 3720, 405,
         11.25},
        {"PushButton6", "QPushButton", "Form2", QStringLiteral("Save Results"), 3960, 5325, 3960,
         405, 11.25},
    };
    for (const Case& c : cases) {
        auto* control = f.Find<QWidget>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        // The class names are compared exactly, so a subclass of the expected widget type fails
        // this check.
        EXPECT_STREQ(control->metaObject()->className(), c.className);
        // The container is matched by objectName, so the form itself must be named "Form2" for its
        // direct children to pass.
        EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(c.container))
            << c.name;
        QString caption;
        // Only buttons and group boxes carry a caption here; every other control must have an
        // empty caption in the table.
        if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
        if (auto* frame = qobject_cast<QGroupBox*>(control)) caption = frame->title();
        EXPECT_EQ(caption, c.caption) << c.name;
        EXPECT_EQ(control->geometry(), QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15))
            << c.name;
        EXPECT_EQ(control->font().family(), QStringLiteral("Arial")) << c.name;
        EXPECT_TRUE(control->font().bold()) << c.name;
        EXPECT_DOUBLE_EQ(control->font().pointSizeF(), c.pointSize) << c.name;
    }

    // A fixed window without a maximise button, made hidden, with the "-reduced" names chosen.
    EXPECT_EQ(f.form->minimumSize(), QSize(536, 390));
    // Equal minimum and maximum sizes fix the window at 536 by 390 pixels, which is 8040 by 5850
    // on the table's scale.
    EXPECT_EQ(f.form->maximumSize(), QSize(536, 390));
    EXPECT_FALSE(f.form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(f.form->isWindow());
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_TRUE(f.Find<QRadioButton>(QStringLiteral("Option3"))->isChecked());
    EXPECT_FALSE(f.Find<QRadioButton>(QStringLiteral("Option4"))->isChecked());
}

TEST(Form2, LoadSetsCaptionColumnsAndTheTargetFolder) {
    struct Case {
        const char* what;
        bool stored;
        QString value;
        QString shown;
    };
    // The default folder is read once and compared in two of the cases, so it must stay the same
    // between loads.
    const QString desktop = DefaultOutputFolder();
    const Case cases[] = {
        {"no setting yet", false, QString(), desktop},
        {"a stored folder", true, QStringLiteral("/srv/out/"), QStringLiteral("/srv/out/")},
        {"a stored empty text", true, QString(), QString()},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Storing an empty text differs from storing nothing: the third case shows that an empty
        // stored value is kept as it is and is not replaced by the default.
        if (c.stored) f.t.settings.Save(keys::kOutputFolder, c.value);
        f.form->Form_Load();

        EXPECT_TRUE(f.t.dialogs.boxes.empty()) << c.what;
        EXPECT_FALSE(f.form->isVisible()) << c.what;
        EXPECT_EQ(f.Text1()->text(), c.shown) << c.what;
        // Because Stored falls back to "<absent>", this equality also proves that Form_Load writes
        // the key when it was missing.
        EXPECT_EQ(f.Stored(keys::kOutputFolder), c.shown)
            << c.what << ": the key always exists after a load";
        EXPECT_EQ(f.form->windowTitle(), QStringLiteral("Quenlyte"));
        EXPECT_FALSE(f.form->windowIcon().isNull());
        auto* list = f.Find<QTreeView>(QStringLiteral("ListView1"));
        const QStringList headers{QStringLiteral("Preview"), QStringLiteral("Size Before"),
                                  QStringLiteral("Size After")};
        // Column widths follow the same division by 15: 5000 gives 333 and 1300 gives 86.
        const int widths[] = {5000 / 15, 1300 / 15, 1300 / 15};
        ASSERT_EQ(list->model()->columnCount(), 3);
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(),
                      headers[column]);
            EXPECT_EQ(list->columnWidth(column), widths[column]);
        }
    }
    // The default folder already ends in a separator, so the save never has to add one to it.
    EXPECT_TRUE(desktop.endsWith(Sep()));
}

TEST(Form2, TypingStoresEveryTextAndTheNextStartShowsTheLast) {
    Fixture f;
    f.form->Form_Load();
    f.form->show();
    QLineEdit* text1 = f.Text1();
    // Clearing the field fires the same change handler as typing, so the stored value is empty
    // before the first key press.
    text1->clear();
    EXPECT_EQ(f.Stored(keys::kOutputFolder), QString());
    QString typed;
    for (QChar c : QStringLiteral("/tmp/x")) {
        // The path is plain ASCII, so toLatin1 keeps every character as it is.
        QTest::keyClick(text1, c.toLatin1());
        typed += c;
        EXPECT_EQ(f.Stored(keys::kOutputFolder), typed);
    }
    QTest::keyClick(text1, Qt::Key_Backspace);
    EXPECT_EQ(f.Stored(keys::kOutputFolder), QStringLiteral("/tmp/"));

    // A new program start with the same settings file.
    QWidget main;
    // A second form on the same settings object stands in for the next program start, and it must
    // show the last stored text.
    Form2 next(f.t.services, &main);
    next.Form_Load();
    EXPECT_EQ(next.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), QStringLiteral("/tmp/"));
    EXPECT_TRUE(f.t.dialogs.boxes.empty());
}

TEST(Form2, ASettingsStoreThatCannotBeWrittenIsReportedAtLoadOnly) {
    test::TestServices t;
    // The store's file would sit below a plain file, so it can never be written.
    SettingsStore broken(t.sandbox.MakeFile(QStringLiteral("blocker")) + QStringLiteral("/s.ini"));
    Services services{t.dialogs, t.shell, t.random, broken, t.environment};
    Fixture f(&services);

    f.form->Form_Load();
    // Only the write inside Form_Load is reported; writes from typing later must fail without a
    // box.
    ASSERT_EQ(t.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(t.dialogs.boxes[0].text.contains(
        QStringLiteral("in Tolvane2021/08/31.Form2.Form_Load at line 110")));
    // Even when the store cannot be written, the field still shows the default folder.
    EXPECT_EQ(f.Text1()->text(), DefaultOutputFolder());
    // The later steps still ran.
    EXPECT_EQ(f.form->Record().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Size After"));

    // Typing goes on without reports and without ending the program.
    f.form->show();
    QTest::keyClicks(f.Text1(), QStringLiteral("abc"));
    EXPECT_TRUE(f.Text1()->text().endsWith(QStringLiteral("abc")));
    // Still exactly the one box from loading, after three more failed writes.
    EXPECT_EQ(t.dialogs.boxes.size(), 1u);
}

TEST(Form2, PointerFollowsTheControlsAndLeavesTheHourglass) {
    enum class CursorFile { Missing, Good, Broken };
    for (CursorFile file : {CursorFile::Missing, CursorFile::Good, CursorFile::Broken}) {
        Fixture f;
        if (file == CursorFile::Good)
            f.t.sandbox.MakeFile(QStringLiteral("program/HAND-M.CUR"), CursorFileBytes());
        if (file == CursorFile::Broken)
            f.t.sandbox.MakeFile(QStringLiteral("program/HAND-M.CUR"), "not a cursor");
        f.form->Form_Load();
        f.form->show();
        // Mouse moves only reach a window that is actually mapped, so the test waits for that
        // before moving the pointer.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
        const int which = static_cast<int>(file);
        // An unreadable cursor file is reported once at load, while a missing file passes without
        // any report.
        if (file == CursorFile::Broken) {
            ASSERT_EQ(f.t.dialogs.boxes.size(), 1u);
            EXPECT_TRUE(
                f.t.dialogs.boxes[0].text.contains(QStringLiteral("Form2.Form_Load at line 108")));
        } else {
            EXPECT_TRUE(f.t.dialogs.boxes.empty()) << which;
        }

        struct Move {
            int from;
            const char* over;
            int to;
        };
        // Each move starts from a set code: buttons switch 0 to 99, the list, frames, field and
        // form switch 99 to 0, the options leave any code as it is, and 11 survives every move.
        const Move moves[] = {
            {0, "PushButton6", 99},  {0, "PushButton7", 99},
            {0, "PushButton8", 99},  // buttons: custom
            {99, "ListView1", 0},    {99, "Frame3", 0},
            {99, "Frame1", 0},       {99, "Text1", 0},
            {99, "Form2", 0},                                // the rest: default
            {99, "Option3", 99},     {0, "Option4", 0},      // options: neutral
            {11, "PushButton6", 11}, {11, "ListView1", 11},  // busy stays
        };
        for (const Move& m : moves) {
            f.form->Pointer().Set(m.from);
            // The form is not its own child, so it is picked directly instead of searched for by
            // name.
            QWidget* target = QString::fromLatin1(m.over) == QStringLiteral("Form2")
                                  ? f.form.get()
                                  : f.Find<QWidget>(QString::fromLatin1(m.over));
            // Two moves to different points ensure an actual movement over the target, so its move
            // handling runs even if the pointer was already there.
            QTest::mouseMove(target, QPoint(3, 3));
            QTest::mouseMove(target, QPoint(4, 4));
            EXPECT_EQ(f.form->Pointer().Code(), m.to)
                << which << " " << m.over << " from " << m.from;
        }
        f.form->Pointer().Set(99);
        // Code 99 gives the loaded bitmap cursor only when the file was good; otherwise it falls
        // back to the arrow.
        EXPECT_EQ(f.form->cursor().shape(),
                  file == CursorFile::Good ? Qt::BitmapCursor : Qt::ArrowCursor)
            << which;  // without a readable cursor file the buttons show the plain arrow
        f.form->Pointer().Set(11);
        EXPECT_EQ(f.form->cursor().shape(), Qt::WaitCursor);
        f.form->Pointer().Set(0);
        EXPECT_EQ(f.form->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST(Form2, BackDeletesTheOutputsAndReturnsToTheMainWindow) {
    Fixture f;
    f.form->Form_Load();
    const QStringList outputs = f.FillRun();
    const QStringList sources = f.mainList.Texts();
    f.form->show();
    // Option4 is picked before going back so the test can check that the choice survives hiding
    // the window.
    QTest::mouseClick(f.Find<QRadioButton>(QStringLiteral("Option4")), Qt::LeftButton);

    QTest::mouseClick(f.Find<QPushButton>(QStringLiteral("PushButton8")), Qt::LeftButton);

    // Every output goes, including the failed row's path, which never had a file on disk.
    for (const QString& output : outputs) EXPECT_FALSE(QFile::exists(output)) << S(output);
    EXPECT_TRUE(f.t.dialogs.boxes.empty()) << "a failed row's missing output is no error";
    EXPECT_TRUE(f.mainWindow.isVisible());
    EXPECT_FALSE(f.form->isVisible());
    // Going back must leave the main list's entries and their order untouched.
    EXPECT_EQ(f.mainList.Texts(), sources);
    // The window stays loaded with its rows and its choice for the next run.
    EXPECT_EQ(f.form->Record().Count(), 3);
    f.form->show();
    EXPECT_TRUE(f.Find<QRadioButton>(QStringLiteral("Option4"))->isChecked());
}

TEST(Form2, ClosingDeletesTheOutputsAndEndsTheProgram) {
    Fixture f;
    f.form->Form_Load();
    const QStringList outputs = f.FillRun();
    f.form->show();
    // The spy is set up before closing, so it captures the single emission of ProgramEnded.
    QSignalSpy ended(f.form.get(), &Form2::ProgramEnded);

    EXPECT_TRUE(f.form->close());

    EXPECT_EQ(ended.count(), 1);
    for (const QString& output : outputs) EXPECT_FALSE(QFile::exists(output)) << S(output);
    EXPECT_TRUE(f.t.dialogs.boxes.empty());
    // mainWindow was never shown in this test, and closing must not show it.
    EXPECT_FALSE(f.mainWindow.isVisible()) << "the hidden main window is not shown on the way out";
}

TEST(Form2, FolderPickerStartsAtTheLastPickAndAddsOneSeparator) {
    Fixture f;
    // The stored output folder is not where the picker starts: its first start folder is empty.
    f.t.settings.Save(keys::kOutputFolder, QStringLiteral("/typed/"));
    f.form->Form_Load();
    f.form->show();
    auto* picker = f.Find<QPushButton>(QStringLiteral("PushButton7"));
    const QString out = f.t.sandbox.MakeFolder(QStringLiteral("out"));
    const QString root = Sep();

    struct Step {
        QString answer;  // "" cancels
        QString startFolder, text1, lastFolderDot;
    };
    // For example, the second step answers the root, starts at out from the first pick, and sets
    // the field to the root without adding a second separator.
    const Step steps[] = {
        {out, QString(), out + Sep(), out},
        {root, out, root, root},                        // a root keeps its one separator
        {QString(), root, root, root},                  // cancelled: nothing changes
        {out + Sep(), root, out + Sep(), out + Sep()},  // a pick that ends with a separator
    };
    for (const Step& s : steps) {
        f.t.dialogs.folderAnswers.push_back(s.answer);
        QTest::mouseClick(picker, Qt::LeftButton);
        // Each click must have reached the fake folder dialog, or the back() calls below would
        // read an empty list.
        ASSERT_FALSE(f.t.dialogs.folderCalls.empty());
        EXPECT_EQ(f.t.dialogs.folderCalls.back().title, QStringLiteral("Please select folder:"));
        EXPECT_EQ(f.t.dialogs.folderCalls.back().startFolder, s.startFolder) << S(s.answer);
        EXPECT_EQ(f.Text1()->text(), s.text1) << S(s.answer);
        EXPECT_EQ(f.Stored(keys::kLastFolderDot), s.lastFolderDot) << S(s.answer);
        EXPECT_EQ(f.Stored(keys::kOutputFolder), s.text1) << S(s.answer);
    }
    EXPECT_TRUE(f.t.dialogs.boxes.empty());
}

TEST(Form2, SaveResultsUsesTheWindowsChoiceAndFolder) {
    Fixture f;
    f.form->Form_Load();
    const QStringList outputs = f.FillRun();
    f.form->show();
    auto* save = f.Find<QPushButton>(QStringLiteral("PushButton6"));

    // Clearing the field stores an empty target, which the save reports as a folder that does not
    // exist.
    f.Text1()->clear();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(f.t.dialogs.BoxTexts(),
              QStringList{QStringLiteral("Folder does not exist. Please select another folder.")});

    // A typed folder without its separator, and the sources' own names.
    f.t.dialogs.boxes.clear();
    const QString out = f.t.sandbox.MakeFolder(QStringLiteral("out"));
    // The typed folder has no trailing separator, so the save must add one when it joins folder
    // and file name.
    QTest::keyClicks(f.Text1(), out);
    QTest::mouseClick(f.Find<QRadioButton>(QStringLiteral("Option4")), Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);
    // With Option4 checked, the copies take the sources' own names and stay one-channel.
    EXPECT_EQ(test::ChannelCount(out + Sep() + QStringLiteral("a.wav")), 1);
    EXPECT_EQ(test::ChannelCount(out + Sep() + QStringLiteral("c.wav")), 1);
    EXPECT_FALSE(QFile::exists(out + Sep() + QStringLiteral("bad.wav")));
    // The row that failed to reduce has no copy: no report for it.
    EXPECT_EQ(f.t.dialogs.BoxTexts(), QStringList{QStringLiteral("Done.")});
    // Saving copies the temporary files; the outputs remain for a later save or for deletion on
    // Back.
    for (const QString& output : {outputs[0], outputs[2]})
        EXPECT_TRUE(QFile::exists(output)) << "the outputs stay";
}

// A reduced row whose source was damaged shows an icon in its "Size After" cell and the
// warning in the cell's tool tip; its size stays readable.
TEST(Form2, AMarkedRowShowsAnIconAndItsWarning) {
    Fixture f;
    f.form->Form_Load();
    f.FillRun();
    const QString warning = QStringLiteral("sox WARN wav: Premature EOF on .wav input file");
    // Row 0 is marked again with a warning verdict, which replaces its earlier plain result from
    // FillRun.
    f.form->Record().SetReduced(0, Verdict::Warning, 17684, warning);
    f.form->show();
    // A short wait lets pending events run so that the shown view is painted before it is grabbed.
    QTest::qWait(1);

    const QModelIndex cell = f.form->Record().index(0, 2);
    const QVariant icon = f.form->Record().data(cell, Qt::DecorationRole);
    ASSERT_TRUE(icon.canConvert<QIcon>());
    EXPECT_FALSE(icon.value<QIcon>().isNull());
    EXPECT_EQ(f.form->Record().data(cell, Qt::ToolTipRole).toString(), warning);
    EXPECT_EQ(f.form->Record().data(cell, Qt::DisplayRole).toString(), QStringLiteral("17 KB"));
    // Row 2 keeps its plain reduced verdict, so its "Size After" cell has no icon.
    EXPECT_FALSE(f.form->Record().data(f.form->Record().index(2, 2), Qt::DecorationRole).isValid());
    // A screenshot is saved only when the environment variable names a folder; otherwise the test
    // writes no file.
    const QString shots = qEnvironmentVariable("QUENLYTE_SHOTS");
    if (!shots.isEmpty()) f.form->grab().save(shots + QStringLiteral("/form2-marked.png"));
}

}  // namespace
}  // namespace quenlyte
