/*
 * Builds the fixed-size white main window, placing its buttons, file list and progress bar by twip
 * positions, and connects the buttons and list signals to the list operations and to a
 * ReductionRun. Form_Load then runs its setup steps through an ErrorTrap, which reports a step
 * that throws together with the step's number. The results window is made on first need and kept.
 * Closing either window emits ProgramEnded. mEnding is passed by address to the folder scan and
 * the drop handling, and closeEvent sets it.
 */
#include "app/Form1.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>

#include "app/FileListView.h"
#include "base/ApplicationTitle.h"
#include "base/Contact.h"
#include "base/ErrorTrap.h"
#include "base/SharedRoutines.h"
#include "filelist/AddFiles.h"
#include "filelist/FileListOperations.h"
#include "filelist/FolderScan.h"
#include "filelist/SampleFiles.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "results/Form2.h"
#include "widgets/ProgressBar.h"
#include "widgets/WindowSupport.h"

namespace quenlyte {

namespace {
const QString kListTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.");
}  // namespace

Form1::Form1(Services& services, QWidget* parent) : QWidget(parent), mServices(services) {
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Twips(8040), Twips(5310));
    setFont(WindowFont(9));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* help = Place(MakePushButton(this, QStringLiteral("Help")), QStringLiteral("PushButton5"),
                       120, 120, 7800, 405);
    mListView =
        Place(new FileListView(mList, this), QStringLiteral("ListView1"), 120, 630, 7800, 2535);
    mListView->setToolTip(kListTip);
    mListView->setFocus();
    auto* add = Place(MakePushButton(this, QStringLiteral("Add WAV File(s)")),
                      QStringLiteral("PushButton1"), 120, 3250, 3840, 405);
    auto* addFolder = Place(MakePushButton(this, QStringLiteral("Add All WAV File(s) In Folder")),
                            QStringLiteral("PushButton3"), 4080, 3250, 3840, 405);
    auto* clear = Place(MakePushButton(this, QStringLiteral("Clear List")),
                        QStringLiteral("PushButton7"), 120, 3760, 3840, 405);
    auto* samples = Place(MakePushButton(this, QStringLiteral("Load Sample/Example Files")),
                          QStringLiteral("PushButton8"), 4080, 3760, 3840, 405);
    auto* start = Place(MakePushButton(this, QStringLiteral("Start Reducing")),
                        QStringLiteral("PushButton2"), 120, 4270, 7800, 405);
    mProgressBar =
        Place(new ProgressBar(this), QStringLiteral("ProgressBar1"), 120, 4790, 7800, 405);
    setTabOrder(mListView, help);

    // This must come after the progress bar is placed, because the run keeps a reference to
    // *mProgressBar.
    mRun = std::make_unique<ReductionRun>(mServices, mList, *mProgressBar, mPointer, *this);

    connect(add, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    // A lambda is needed here because the handler belongs to mRun and not to this window.
    connect(start, &QPushButton::clicked, this, [this] { mRun->PushButton2_Click(); });
    connect(addFolder, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(help, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(clear, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(samples, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(mListView, &FileListView::RemoveSelectedRequested, this, &Form1::RemoveSelectedEntry);
    connect(mListView, &FileListView::PathsDropped, this, &Form1::AddDroppedPaths);

    // The binder is made last, once every child widget exists.
    mPointerBinder = new PointerBinder(this, mPointer);
    mPointerBinder->MarkNeutral(mProgressBar);
    mPointerBinder->WatchChildren();
}

Form1::~Form1() = default;

void Form1::Form_Load() {
    // The prefix names this window and method in any error the trap reports. Two of its steps
    // share the number 110.
    ErrorTrap trap(mServices.dialogs, Form1Location() + QStringLiteral("Form_Load "));
    trap.Step(100, [&] { ApplyMainSkin(); });
    trap.Step(104, [&] { SetApplicationTitle(contact::kProductName); });
    // This routine takes the trap itself and runs its own steps through it.
    LoadCaptionIconAndPointer(trap, this, *mPointerBinder, mServices.environment);
    trap.Step(110, [&] { OpenHomePageAtRandom(); });
    trap.Step(110, [&] {
        if (SampleRecordWanted(mServices)) TakeSampleSnapshot(mServices);
    });
    trap.Step(128, [&] { mList.SetHeaderText(QStringLiteral(" WAV File(s)")); });
    trap.Step(130, [&] { mListView->header()->resizeSection(0, Twips(7000)); });
    // This call sits outside the trap. A missing or unreadable drag.ico only leaves the list's
    // usual pointer, because ItemClick skips an image that does not load.
    mListView->SetDragPointerFile(
        mServices.environment.InProgramFolder(QStringLiteral("drag.ico")));
}

void Form1::ApplyMainSkin() {
    // The skin file only changes the colours: this toolkit draws its own native look.
    const QString skinFile = mServices.environment.InProgramFolder(QStringLiteral("x/o.cjs"));
    // A missing skin file, or a folder with that name, quietly leaves the default colours.
    if (!PathExists(skinFile) || IsFolderPath(skinFile)) return;
    ApplyWindowColors(this);
}

void Form1::OpenHomePageAtRandom() {
    // If Uniform gives values in [0,1), draw runs from 1 to 100 and only 7 opens the page; for
    // example 0.065 gives 6 + 1 = 7.
    const int draw = static_cast<int>(mServices.random.Uniform() * 100) + 1;
    if (draw != 7) return;
    // The exception ends step 110, and the trap in Form_Load reports it.
    if (!mServices.shell.OpenWebPage(contact::kHomePage)) {
        throw PlatformError(errors::kFileNotFound,
                            QStringLiteral("Cannot open ") + contact::kHomePage);
    }
}

void Form1::PushButton1_Click() { AddFilesFromDialog(mServices, mList, this); }

void Form1::PushButton3_Click() {
    AddAllWavFilesInFolder(mServices, mList, mPointer, this, &mEnding, ScanPump());
}

void Form1::PushButton5_Click() {
    ErrorTrap trap(mServices.dialogs, Form1Location() + QStringLiteral("PushButton5_Click "));
    trap.Step(100, [&] {
        mServices.dialogs.MessageBox(
            QStringLiteral("Questions? Please contact Team Brennwick at ") + contact::kContactPage,
            style::kOkOnly, ApplicationTitle());
    });
}

void Form1::PushButton7_Click() { ClearList(mServices.dialogs, mList, mPointer); }

void Form1::PushButton8_Click() { LoadSampleFilesClick(mServices, mList); }

void Form1::RemoveSelectedEntry() {
    quenlyte::RemoveSelectedEntry(mList, mPointer, mListView->SelectedRow());
}

// A shared_ptr lets every copy of the returned function use one FramePump, so its state carries
// from call to call.
EventPump Form1::ScanPump() {
    // The window's events, at most once a frame, so it paints, takes input and can be
    // closed while a scan works.
    auto pump = std::make_shared<FramePump>();
    return [pump] { pump->Pump(); };
}

void Form1::AddDroppedPaths(const QStringList& paths) {
    quenlyte::AddDroppedPaths(mServices.dialogs, mList, paths, &mEnding, ScanPump());
}

ResultRecord& Form1::Results() {
    // The results window is made once. Form_Load runs before the first call to Record, and later
    // calls reuse the same window.
    if (!mForm2) {
        mForm2 = std::make_unique<Form2>(mServices, this);
        // Closing the results window ends the program as closing this one does.
        connect(mForm2.get(), &Form2::ProgramEnded, this, &Form1::ProgramEnded);
        mForm2->Form_Load();
    }
    return mForm2->Record();
}

void Form1::ShowResultsAndHideMain() {
    // Called only so that mForm2 exists before it is shown.
    Results();
    mForm2->show();
    hide();
}

void Form1::CloseProgram() {
    // Closes whichever window is showing, and its close handling emits ProgramEnded.
    if (mForm2 && mForm2->isVisible()) {
        mForm2->close();
    } else if (isVisible()) {
        close();
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program at once, also in the middle of a run or a
    // folder scan.
    event->accept();
    // This is set before a running reduction is abandoned and before ProgramEnded is emitted.
    mEnding = true;
    if (mRun->Busy()) mRun->Abandon();
    emit ProgramEnded();
}

}  // namespace quenlyte
