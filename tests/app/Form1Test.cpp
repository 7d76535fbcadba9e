/*
 * Drives the main window through its real widgets and event loop: loading, control placement,
 * optional files beside the program, the list's keys, drag and drop, the file and folder dialogs,
 * starting a run, and closing at awkward moments. MainWindow pairs a window with TestServices
 * whose dialogs, shell and random source are fakes. Tests queue answers on these fakes before
 * clicking, then read back the recorded calls and message boxes. Files that start-up should see
 * are made in the sandbox before Load, because Form_Load reads them while loading.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QHeaderView>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/FileListView.h"
#include "app/Form1.h"
#include "filelist/SampleFiles.h"
#include "platform/Settings.h"
#include "results/Form2.h"
#include "support/TestSupport.h"
#include "widgets/ProgressBar.h"
#include "widgets/WindowSupport.h"

namespace quenlyte {
namespace {

// A main window over real settings and folders; dialogs, shell and chance are fakes.
struct MainWindow {
    // t is declared before form, so the window is destroyed before the services it was given.
    test::TestServices t;
    std::unique_ptr<Form1> form;

    void Load() {
        form = std::make_unique<Form1>(t.services);
        form->Form_Load();
        form->show();
        // The short wait lets the show and its layout events be processed before a test reads
        // geometry or cursors.
        QTest::qWait(1);
    }
    QPushButton* Button(const char* name) const {
        return form->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Clicks a button; "Start Reducing" returns at once and is waited for to its end.
    void Click(const char* name) const {
        QTest::mouseClick(Button(name), Qt::LeftButton);
        // Start Reducing returns while the run is still going; waiting until Busy is false lets
        // the test read the results.
        if (qstrcmp(name, "PushButton2") == 0)
            test::WaitUntil([this] { return !form->Run().Busy(); });
    }
    QStringList Entries() const { return form->List().Texts(); }
    void Fill(const QStringList& paths) const {
        for (const QString& path : paths) form->List().Append(path);
    }
    // The centre is in viewport coordinates, which the mouse events sent to the viewport expect.
    QPoint RowCentre(int row) const {
        return form->ListView()->visualRect(form->List().index(row)).center();
    }
};

TEST(Form1, StartsWithItsControlsWhereTheyBelong) {
    MainWindow w;
    w.Load();
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Quenlyte"));
    EXPECT_EQ(w.form->size(), QSize(536, 354));
    EXPECT_EQ(w.form->font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(w.form->font().bold());
    EXPECT_FALSE(w.form->windowFlags() & Qt::WindowMaximizeButtonHint);
    struct Control {
        const char* name;
        const char* caption;
        QRect twips;
    };
    // Layouts are given in twips, as the form declares them; pixels() converts each one as Place
    // does.
    const Control buttons[] = {
        {"PushButton1", "Add WAV File(s)", {120, 3250, 3840, 405}},
        {"PushButton3", "Add All WAV File(s) In Folder", {4080, 3250, 3840, 405}},
        {"PushButton7", "Clear List", {120, 3760, 3840, 405}},
        {"PushButton8", "Load Sample/Example Files", {4080, 3760, 3840, 405}},
        {"PushButton2", "Start Reducing", {120, 4270, 7800, 405}},
        {"PushButton5", "Help", {120, 120, 7800, 405}},
    };
    // Example: {120, 3250, 3840, 405} becomes (8, 216, 256, 27), because integer division by 15
    // drops the remainder of 3250.
    auto pixels = [](const QRect& t) {
        return QRect(Twips(t.x()), Twips(t.y()), Twips(t.width()), Twips(t.height()));
    };
    for (const Control& c : buttons) {
        QPushButton* button = w.Button(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(button->geometry(), pixels(c.twips)) << c.name;
        // Every caption fits its button whole.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 8)
            << c.name;
    }
    FileListView* list = w.form->ListView();
    EXPECT_EQ(list->objectName(), QStringLiteral("ListView1"));
    EXPECT_EQ(list->geometry(), pixels({120, 630, 7800, 2535}));
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral(" WAV File(s)"));
    // The column width is set in twips too: 7000 / 15 gives 466 pixels.
    EXPECT_EQ(list->header()->sectionSize(0), Twips(7000));
    EXPECT_TRUE(
        list->toolTip().startsWith(QStringLiteral("Drag and drop files here. Double-click item")));
    auto* bar = w.form->findChild<ProgressBar*>(QStringLiteral("ProgressBar1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), pixels({120, 4790, 7800, 405}));
    EXPECT_EQ(bar->Text(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(bar->Value(), 0);

    // Without the optional files: white, no custom pointer, no message, no home page.
    EXPECT_EQ(w.form->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(w.t.dialogs.boxes.empty());
    EXPECT_TRUE(w.t.shell.openedPages.isEmpty());
    // With no cursor file, the button pointer falls back to the pointing hand.
    w.form->Pointer().OverButton();
    EXPECT_EQ(w.form->cursor().shape(), Qt::PointingHandCursor);
}

TEST(Form1, StartUpUsesTheOptionalFilesBesideTheProgram) {
    MainWindow w;
    const QString program = w.t.environment.ProgramFolder();
    // This is one of the optional files; the window colour checked below differs from the white of
    // a start without it.
    w.t.sandbox.MakeFile(QStringLiteral("program/x/o.cjs"), "skin");
    QImage hand(32, 32, QImage::Format_ARGB32);
    hand.fill(Qt::red);
    // The image is saved as PNG under the cursor file's name; the test relies on the reader
    // recognising the picture by its content.
    hand.save(program + QStringLiteral("/HAND-M.CUR"), "PNG");
    w.t.sandbox.MakeWav(QStringLiteral("program/Samples/tone.wav"));
    w.t.random.values = {0.06};  // draws 7: the home page opens
    w.Load();
    EXPECT_EQ(w.form->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    w.form->Pointer().OverButton();
    // A cursor built from a pixmap reports BitmapCursor, which tells the loaded file apart from
    // the fallback hand.
    EXPECT_EQ(w.form->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(w.t.shell.openedPages.size(), 1);
    EXPECT_FALSE(w.t.settings.Get(keys::kSnapshot, QString()).isEmpty());
    EXPECT_TRUE(w.t.dialogs.boxes.empty());
}

TEST(Form1, AnUnreadableCursorFileIsReportedAndStartUpGoesOn) {
    MainWindow w;
    // Text that is no picture makes the cursor load throw inside step 108; exactly one box is
    // expected, and start-up goes on.
    w.t.sandbox.MakeFile(QStringLiteral("program/HAND-M.CUR"), "not a picture");
    // The snapshot is stored in the same scrambled form, so start-up finds it already recorded and
    // leaves it as it is.
    const QString recorded = ScrambleText(
        w.t.environment.ProgramFolder() + QStringLiteral("/Samples/tone.wav"), kScrambleKey);
    w.t.settings.Save(keys::kSnapshot, recorded);
    w.Load();
    ASSERT_EQ(w.t.dialogs.boxes.size(), 1u);
    EXPECT_TRUE(w.t.dialogs.boxes[0].text.contains(
        QStringLiteral("in Tolvane2021/08/31.Form1.Form_Load at line 108")));
    EXPECT_EQ(w.t.settings.Get(keys::kSnapshot, QString()), recorded);  // not taken again
    // The column still gets its width, which shows that the load steps after the failed one ran.
    EXPECT_EQ(w.form->ListView()->header()->sectionSize(0), Twips(7000));
}

TEST(Form1, HelpShowsTheContactMessageOnly) {
    MainWindow w;
    w.Load();
    w.Click("PushButton5");
    ASSERT_EQ(w.t.dialogs.boxes.size(), 1u);
    EXPECT_EQ(w.t.dialogs.boxes[0].text,
              QStringLiteral("Questions? Please contact Team Brennwick at "
                             "https://www.quenlyte.example.com/contact"));
    EXPECT_EQ(w.t.dialogs.boxes[0].style, 0);
    EXPECT_EQ(w.t.dialogs.boxes[0].caption, QStringLiteral("Quenlyte"));
}

TEST(Form1, DeleteAndDoubleClickRemoveTheSelectionUnlessBusy) {
    MainWindow w;
    w.Load();
    // The paths need not exist: Fill only appends text to the list model.
    w.Fill({QStringLiteral("/a.wav"), QStringLiteral("/b.wav"), QStringLiteral("/c.wav")});
    FileListView* list = w.form->ListView();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, w.RowCentre(1));
    ASSERT_EQ(list->SelectedRow(), 1);

    // While the pointer code is busy, neither Delete nor Clear List changes the list.
    w.form->Pointer().Set(PointerState::kBusy);
    QTest::keyClick(list, Qt::Key_Delete);
    w.Click("PushButton7");
    EXPECT_EQ(w.Entries().size(), 3);

    w.form->Pointer().Set(PointerState::kDefault);
    // Backspace and other keys remove nothing; only Delete does.
    QTest::keyClick(list, Qt::Key_Backspace);
    QTest::keyClick(list, Qt::Key_X);
    EXPECT_EQ(w.Entries().size(), 3);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(w.Entries(), (QStringList{QStringLiteral("/a.wav"), QStringLiteral("/c.wav")}));

    // A double-click below the entries removes whatever is selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, w.RowCentre(0));
    // A point five pixels above the viewport's bottom lies below the two remaining entries, on
    // empty space.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(20, list->viewport()->height() - 5));
    EXPECT_EQ(w.Entries(), (QStringList{QStringLiteral("/c.wav")}));

    w.Click("PushButton7");
    EXPECT_TRUE(w.Entries().isEmpty());
    // Delete on an empty list shows no box.
    QTest::keyClick(list, Qt::Key_Delete);  // an empty list: nothing happens
    EXPECT_TRUE(w.t.dialogs.boxes.empty());
}

TEST(Form1, TheFileDialogsResultFormsAreAdded) {
    MainWindow w;
    w.Load();
    // Each click uses the next answer in order; the last gives no files but carries a second
    // value, which the form reports as too many files.
    w.t.dialogs.fileAnswers = {
        {{}},                                   // cancelled
        {{QStringLiteral("/music//one.wav")}},  // each file as returned
        {{QStringLiteral("/music/a.wav"), QStringLiteral("/music/b.WAV")}},
        {{QStringLiteral("/r1.wav"), QStringLiteral("/other/x.wav")}},  // two folders
        {{}, 20476},                                                    // too many files
    };
    // Five clicks use the five answers: the cancelled dialog adds nothing, and the paths are kept
    // exactly as returned, including the doubled separator and the upper-case extension.
    for (int i = 0; i < 5; ++i) w.Click("PushButton1");
    EXPECT_EQ(w.Entries(),
              (QStringList{QStringLiteral("/music//one.wav"), QStringLiteral("/music/a.wav"),
                           QStringLiteral("/music/b.WAV"), QStringLiteral("/r1.wav"),
                           QStringLiteral("/other/x.wav")}));
    ASSERT_EQ(w.t.dialogs.fileCalls.size(), 5u);
    EXPECT_EQ(w.t.dialogs.fileCalls[0].title,
              QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
    EXPECT_EQ(w.t.dialogs.fileCalls[0].filter, QStringLiteral("All WAV Files (*.wav)|*.wav|"));
    EXPECT_EQ(w.t.dialogs.fileCalls[0].maxChars, 30000);
    ASSERT_EQ(w.t.dialogs.boxes.size(), 1u);
    EXPECT_EQ(w.t.dialogs.boxes[0].text,
              QStringLiteral("You've selected too many files to add.\r\r"
                             "Please try adding via the \"Add All\" button."));
    EXPECT_EQ(w.t.dialogs.boxes[0].style, 0);
}

// Sends a drag and a drop of the given data to the list; returns whether the drag was accepted.
bool DragAndDrop(FileListView* list, QMimeData* data) {
    // A point inside the viewport, which is the widget that takes drops.
    const QPoint at(30, 30);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    // When the drag enter is refused, no drop is sent, just as a real drag would end.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    return true;
}

TEST(Form1, DroppedFilesAndFoldersAreAddedInTheOrderOfTheDrop) {
    MainWindow w;
    w.Load();
    test::Sandbox& box = w.t.sandbox;
    const QString text = box.MakeFile(QStringLiteral("drop/notes.txt"));
    const QString wav = box.MakeFile(QStringLiteral("drop/one.wav"));
    box.MakeFile(QStringLiteral("drop/folder/a.mp3"));
    box.MakeFile(QStringLiteral("drop/folder/~skip.wav"));
    box.MakeFile(QStringLiteral("drop/folder/deeper/b.wav"));
    const QString gone = box.Path(QStringLiteral("drop/vanished.wav"));

    // The expected list below shows the drop's rules: the order of the drop is kept, a plain file
    // is added whatever its extension, a folder is expanded to the files beneath it except
    // ~skip.wav, and the vanished path is left out.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(text),
                   QUrl::fromLocalFile(box.Path(QStringLiteral("drop/folder"))),
                   QUrl::fromLocalFile(gone), QUrl::fromLocalFile(wav)});
    EXPECT_TRUE(DragAndDrop(w.form->ListView(), &files));
    EXPECT_EQ(w.Entries(),
              (QStringList{text, box.Path(QStringLiteral("drop/folder/a.mp3")),
                           box.Path(QStringLiteral("drop/folder/deeper/b.wav")), wav}));

    QMimeData plain;
    plain.setText(QStringLiteral("just words"));
    // Plain text and non-local URLs are refused at drag enter, so the list keeps its four entries.
    EXPECT_FALSE(DragAndDrop(w.form->ListView(), &plain));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://www.example.com/a.wav"))});
    EXPECT_FALSE(DragAndDrop(w.form->ListView(), &web));
    EXPECT_EQ(w.Entries().size(), 4);
}

TEST(Form1, DraggingAnEntryExchangesItWithTheEntriesItPasses) {
    MainWindow w;
    w.Load();
    w.Fill({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5")});
    FileListView* list = w.form->ListView();
    QWidget* viewport = list->viewport();

    // Before any entry was clicked, pressing on empty space and moving changes nothing.
    const QPoint below(20, viewport->height() - 5);
    // No entry has been clicked yet, so a press on empty space starts no drag.
    QTest::mousePress(viewport, Qt::LeftButton, {}, below);
    for (int row : {1, 2, 3}) QTest::mouseMove(viewport, w.RowCentre(row));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, w.RowCentre(3));
    EXPECT_EQ(w.Entries(),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4"), QStringLiteral("5")}));

    // Dragging row 0 over rows 1 to 3 exchanges it with each in turn, so entry "1" ends at row 3
    // and stays selected.
    QTest::mousePress(viewport, Qt::LeftButton, {}, w.RowCentre(0));
    for (int row : {1, 2, 3}) QTest::mouseMove(viewport, w.RowCentre(row));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, w.RowCentre(3));
    EXPECT_EQ(w.Entries(),
              (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                           QStringLiteral("1"), QStringLiteral("5")}));
    EXPECT_EQ(list->SelectedRow(), 3);

    // Twins cannot pass each other.
    w.form->List().SetText(4, QStringLiteral("1"));
    QTest::mousePress(viewport, Qt::LeftButton, {}, w.RowCentre(3));
    QTest::mouseMove(viewport, w.RowCentre(4));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, w.RowCentre(4));
    EXPECT_EQ(w.Entries().mid(3), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(list->SelectedRow(), 3);
}

TEST(Form1, TheButtonsStartTheirOperations) {
    MainWindow w;
    const QString sample = w.t.sandbox.MakeWav(QStringLiteral("program/Samples/tone.wav"));
    w.Load();  // records the sample file
    const QString picked = w.t.sandbox.MakeFolder(QStringLiteral("music"));
    const QString wav = w.t.sandbox.MakeWav(QStringLiteral("music/a.WAV"));
    w.t.sandbox.MakeFile(QStringLiteral("music/notes.txt"));

    w.Click("PushButton2");  // nothing listed yet
    ASSERT_EQ(w.t.dialogs.boxes.size(), 1u);
    EXPECT_EQ(w.t.dialogs.boxes[0].text, QStringLiteral("No files added."));

    // Add All uses this folder answer; its upper-case a.WAV is added and notes.txt is not, as the
    // entries after Load Sample show.
    w.t.dialogs.folderAnswers = {picked};
    w.Click("PushButton3");
    ASSERT_EQ(w.t.dialogs.folderCalls.size(), 1u);
    EXPECT_EQ(w.t.dialogs.folderCalls[0].title, QStringLiteral("Please select folder:"));
    // After the scan, the pointer is back at the default code.
    EXPECT_EQ(w.form->Pointer().Code(), PointerState::kDefault);

    // No declines the question about opening the Samples folder, so no folder is opened.
    w.t.dialogs.boxAnswers = {BoxAnswer::No};
    w.Click("PushButton8");
    EXPECT_EQ(w.Entries(), (QStringList{wav, sample}));
    EXPECT_EQ(w.t.dialogs.boxes.size(), 2u);  // the question about opening the Samples folder
    EXPECT_TRUE(w.t.shell.openedFolders.isEmpty());

    // A finished run hides the main window, shows the results window, and records one row for each
    // listed entry.
    w.Click("PushButton2");
    ASSERT_NE(w.form->ResultsWindow(), nullptr);
    EXPECT_TRUE(w.form->ResultsWindow()->isVisible());
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(w.form->ResultsWindow()->Record().Count(), 2);
    // No further box appears, so the run itself raised none.
    EXPECT_EQ(w.t.dialogs.boxes.size(), 2u);
}

TEST(Form1, DraggingScrollsTheNeighbourIntoViewByScreenRow) {
    MainWindow w;
    w.Load();
    for (int i = 1; i <= 40; ++i) w.form->List().Append(QString::number(i));
    FileListView* list = w.form->ListView();
    QWidget* viewport = list->viewport();
    // A row counts as visible only if its whole rectangle lies inside the viewport.
    auto fullyVisible = [&](int row) {
        return viewport->rect().contains(list->visualRect(w.form->List().index(row)));
    };

    // Pointer low on the screen: the entry after the hovered one comes into view.
    w.form->move(0, 500);
    QTest::qWait(1);
    int last = 0;
    while (fullyVisible(last + 1)) ++last;
    // last is the lowest fully visible row; dragging onto it should bring the row after it into
    // view.
    QTest::mousePress(viewport, Qt::LeftButton, {}, w.RowCentre(last - 1));
    QTest::mouseMove(viewport, w.RowCentre(last));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, w.RowCentre(last));
    EXPECT_TRUE(fullyVisible(last + 1));

    // Between screen rows 305 and 364 nothing scrolls.
    list->scrollToTop();
    const int middleRow = 2;
    w.form->move(0, 0);
    QTest::qWait(1);
    // The row is measured with the window at y 0; moving the window by 330 - rowY then puts row
    // 2's centre at screen y 330, inside the band where nothing scrolls.
    const int rowY = viewport->mapToGlobal(w.RowCentre(middleRow)).y();
    w.form->move(0, 330 - rowY);
    QTest::qWait(1);
    // This is the top visible row before the drag; after the drag it must be the same.
    const int firstVisible = list->indexAt(QPoint(10, 2)).row();
    QTest::mousePress(viewport, Qt::LeftButton, {}, w.RowCentre(middleRow - 1));
    QTest::mouseMove(viewport, w.RowCentre(middleRow));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, w.RowCentre(middleRow));
    EXPECT_EQ(list->indexAt(QPoint(10, 2)).row(), firstVisible);
    EXPECT_EQ(w.Entries().at(middleRow),
              QString::number(middleRow));  // the exchange still happened
}

TEST(Form1, ClosingTheMainWindowEndsTheProgram) {
    MainWindow w;
    w.Load();
    // Closing the main window must emit ProgramEnded exactly once.
    QSignalSpy ended(w.form.get(), &Form1::ProgramEnded);
    w.form->close();
    EXPECT_EQ(ended.count(), 1);
}

TEST(Form1, ClosingDuringARunStopsItWithoutShowingResults) {
    MainWindow w;
    w.Load();
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        w.form->List().Append(w.t.sandbox.MakeWav(QStringLiteral("in/") + QLatin1String(name)));
    }
    QSignalSpy ended(w.form.get(), &Form1::ProgramEnded);
    // The zero-delay timer fires at the first event pumping inside the run, so the close arrives
    // while the run is going.
    QTimer::singleShot(0, w.form.get(),
                       [&] { w.form->close(); });  // runs while the run pumps events
    w.Click("PushButton2");
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(w.form->Run().Busy());
    ASSERT_NE(w.form->ResultsWindow(), nullptr);
    // The results window exists but stays hidden, and it holds fewer rows than the three inputs.
    EXPECT_FALSE(w.form->ResultsWindow()->isVisible());
    EXPECT_LT(w.form->ResultsWindow()->Record().Count(), 3);
    // Nothing of the run is left in the temporary folder.
    QDirIterator left(w.t.environment.TempFolder(), QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    // The name of any file left behind is printed; next() is evaluated only when the expectation
    // fails.
    EXPECT_FALSE(left.hasNext()) << left.next().toStdString();
}

TEST(Form1, ClosingDuringAFolderScanStopsItAndEndsTheProgram) {
    // Both ways of starting a folder scan are tried, each with a fresh window.
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "a dropped folder" : "Add All WAV File(s) In Folder");
        MainWindow w;
        w.Load();
        // Forty nested folders give the scan enough work to pump events before it can finish.
        for (int i = 0; i < 40; ++i) w.t.sandbox.MakeFile(QStringLiteral("tree/%1/%1.wav").arg(i));
        const QString root = w.t.sandbox.Path(QStringLiteral("tree"));
        QSignalSpy ended(w.form.get(), &Form1::ProgramEnded);
        // Runs at the scan's first pumping of events.
        QTimer::singleShot(0, w.form.get(), [&] { w.form->close(); });
        if (dropped) {
            QMimeData folder;
            folder.setUrls({QUrl::fromLocalFile(root)});
            DragAndDrop(w.form->ListView(), &folder);
        } else {
            w.t.dialogs.folderAnswers.push_back(root);
            w.Click("PushButton3");
        }
        EXPECT_EQ(ended.count(), 1);
        EXPECT_TRUE(w.Entries().isEmpty()) << "the scan went on after the close";
    }
}

}  // namespace
}  // namespace quenlyte
