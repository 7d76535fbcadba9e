/*
 * Shows the results of a reduction in a fixed-size top-level window. It lists each source with its
 * sizes before and after, lets the user pick how output files are named and which folder they go
 * to, and saves the results. The list view draws mRecord, whose mColFiles holds the temporary
 * outputs. Leaving the window by Back or by closing it deletes those outputs. Both ways set
 * mSaveStopped when a save is still running. The output folder text is written to the settings
 * store both when code assigns it and when the user types.
 */
#include "results/Form2.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeView>

#include "base/Contact.h"
#include "base/ErrorTrap.h"
#include "base/Paths.h"
#include "base/SharedRoutines.h"
#include "platform/FileSystem.h"
#include "widgets/WindowSupport.h"

namespace quenlyte {

// The window has no parent widget, so it stands beside the main window rather than inside it.
// mMainWindow is used only to show that window again on Back.
Form2::Form2(Services& services, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mServices(services),
      mMainWindow(mainWindow) {
    setObjectName(QStringLiteral("Form2"));
    setFixedSize(Twips(8040), Twips(5850));

    setFont(WindowFont(9));
    const QFont buttonFont = WindowFont(11.25);
    auto makeButton = [&](QWidget* parent, const QString& caption) {
        QPushButton* button = MakePushButton(parent, caption);
        button->setFont(buttonFont);
        return button;
    };

    mListView1 = Place(new QTreeView(this), QStringLiteral("ListView1"), 120, 120, 7800, 3135);
    mListView1->setModel(&mRecord);
    mRecord.SetWarningDecoration(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    SetUpReportView(mListView1);
    mListView1->setTextElideMode(Qt::ElideMiddle);  // long paths keep their file name in view

    mFrame3 = Place(new QGroupBox(QStringLiteral("Output Filename"), this),
                    QStringLiteral("Frame3"), 120, 3300, 7800, 1035);
    mOption3 = Place(new QRadioButton(QStringLiteral("Save x.wav as x-reduced.wav"), mFrame3),
                     QStringLiteral("Option3"), 240, 300, 3135, 255);
    mOption4 = Place(new QRadioButton(QStringLiteral("Save x.wav as x.wav"), mFrame3),
                     QStringLiteral("Option4"), 240, 650, 2895, 255);
    mOption3->setChecked(true);  // every program start begins with the "-reduced" names

    mFrame1 = Place(new QGroupBox(QStringLiteral("Save File(s) To This Folder"), this),
                    QStringLiteral("Frame1"), 120, 4395, 7800, 810);
    mText1 = Place(new QLineEdit(mFrame1), QStringLiteral("Text1"), 240, 300, 6540, 345);
    mPushButton7 = Place(makeButton(mFrame1, QStringLiteral("...")), QStringLiteral("PushButton7"),
                         6960, 300, 600, 345);

    mPushButton8 = Place(makeButton(this, QStringLiteral("< Back")), QStringLiteral("PushButton8"),
                         120, 5325, 3720, 405);
    mPushButton6 = Place(makeButton(this, QStringLiteral("Save Results")),
                         QStringLiteral("PushButton6"), 3960, 5325, 3960, 405);

    // Frames drawn as an etched line with the caption on it and no tinted panel, so the
    // option buttons' button-face background meets the frame's own.
    if (QStyle* frameStyle = QStyleFactory::create(QStringLiteral("Windows"))) {
        // QStyleFactory::create hands over a new style object. Parenting it to the window makes Qt
        // delete it with the window, and both frames share that one instance.
        frameStyle->setParent(this);
        mFrame3->setStyle(frameStyle);
        mFrame1->setStyle(frameStyle);
    }

    // Using this as the context object means the connections end when the window is destroyed.
    connect(mPushButton6, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
    connect(mPushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
    connect(mPushButton8, &QPushButton::clicked, this, [this] { PushButton8_Click(); });
    connect(mText1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });

    mPointerBinder = new PointerBinder(this, mPointer);
    mPointerBinder->SetCustomFallback(Qt::ArrowCursor);  // no hand without the cursor file
    mPointerBinder->MarkNeutral(mOption3);
    mPointerBinder->MarkNeutral(mOption4);
    mPointerBinder->WatchChildren();

    CentreOnScreen(this);
}

void Form2::Form_Load() {
    ErrorTrap trap(mServices.dialogs, Form2Location() + QStringLiteral("Form_Load "));
    trap.Step(100, [&] { ApplyWindowColors(this); });
    LoadCaptionIconAndPointer(trap, this, *mPointerBinder, mServices.environment);
    // Falls back to the default folder when nothing is stored. Because SetText1 saves the value it
    // sets, the store holds a folder after the first load.
    trap.Step(110, [&] {
        const QString defaultFolder = DefaultOutputFolder();
        SetText1(mServices.settings.Get(keys::kOutputFolder, defaultFolder));
    });
    trap.Step(112, [&] { mRecord.SetHeaderText(0, QStringLiteral("Preview")); });
    trap.Step(114, [&] { mRecord.SetHeaderText(1, QStringLiteral("Size Before")); });
    trap.Step(116, [&] { mRecord.SetHeaderText(2, QStringLiteral("Size After")); });
    trap.Step(118, [&] { mListView1->setColumnWidth(0, Twips(5000)); });
    trap.Step(120, [&] { mListView1->setColumnWidth(1, Twips(1300)); });
    trap.Step(122, [&] { mListView1->setColumnWidth(2, Twips(1300)); });
}

// mSaveStopped is cleared first, so a stop requested while an earlier save ran does not halt this
// one. mSaving is cleared only after SaveResults returns, which covers the whole event-pumping
// save.
void Form2::PushButton6_Click() {
    if (mSaving) return;  // a second click while a save pumps events
    mSaving = true;
    mSaveStopped = false;
    SaveResults(*this, mServices.dialogs, [] { PumpEvents(); });
    mSaving = false;
}

void Form2::PushButton7_Click() {
    PickOutputFolder(mServices, this, [this](const QString& folder) { SetText1(folder); });
}

void Form2::PushButton8_Click() {
    ErrorTrap trap(mServices.dialogs, Form2Location() + QStringLiteral("PushButton8_Click "));
    // Marks the running save to stop only when one is in progress.
    mSaveStopped = mSaving;
    // The temporary outputs are deleted before the main window is shown again.
    DeleteTempOutputs(trap, 104);
    trap.Step(112, [&] { mMainWindow->show(); });
    trap.Step(114, [&] { hide(); });
}

void Form2::closeEvent(QCloseEvent* event) {
    ErrorTrap trap(mServices.dialogs, Form2Location() + QStringLiteral("Form_QueryUnload "));
    mSaveStopped = mSaving;
    DeleteTempOutputs(trap, 102);
    // The closing is never cancelled; the hidden main window is not closed separately.
    event->accept();
    emit ProgramEnded();
}

// The count is taken once, before any deletion. With three files, three steps run under
// deleteLabel. If the record empties after the first file, the last two steps pass an empty path
// to DeleteTempFile.
void Form2::DeleteTempOutputs(ErrorTrap& trap, int deleteLabel) {
    int count = 0;
    trap.Step(100, [&] { count = mRecord.mColFiles.size(); });
    for (int i = 0; i < count; ++i) {
        // Events are pumped between files; value() copes with a record emptied meanwhile.
        trap.Step(deleteLabel, [&] { DeleteTempFile(mRecord.mColFiles.value(i)); });
    }
    // The window's events run once the handler returns.
}

// The flag keeps Text1_Change from saving a second time. The store is written even when the text
// is unchanged and setText emits nothing.
void Form2::SetText1(const QString& text) {
    mAssigningText1 = true;
    mText1->setText(text);
    mAssigningText1 = false;
    mServices.settings.Save(keys::kOutputFolder, text);
}

void Form2::Text1_Change() {
    if (mAssigningText1) return;  // SetText1 stores the text itself, inside the caller's trap
    try {
        mServices.settings.Save(keys::kOutputFolder, mText1->text());
    } catch (...) {
        // Typing must never end the program; a store that cannot be written keeps its
        // last value and the next change tries again.
    }
}

QStringList Form2::SourcePaths() const { return mRecord.Sources(); }

QStringList Form2::TempOutputPaths() const { return mRecord.mColFiles; }

// A row outside the record gives a default-constructed FileState, not an error.
fs::FileState Form2::ReducedState(int row) const {
    return row >= 0 && row < mRecord.Count() ? mRecord.RowAt(row).sourceState : fs::FileState();
}

// True only for a row inside the record whose reduction did not fail.
bool Form2::HasCopy(int row) const {
    return row >= 0 && row < mRecord.Count() && !mRecord.RowAt(row).Failed();
}

OutputNaming Form2::Naming() const {
    // Any state other than Option3 checked, including neither option checked, yields the source's
    // own name.
    return mOption3->isChecked() ? OutputNaming::Reduced : OutputNaming::SourceName;
}

QString Form2::TargetFolderText() const { return mText1->text(); }

}  // namespace quenlyte
