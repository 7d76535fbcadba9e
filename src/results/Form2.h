#pragma once

#include <QWidget>

#include "base/Pointer.h"
#include "base/Services.h"
#include "reduce/ResultRecord.h"
#include "results/SaveResults.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace quenlyte {

class ErrorTrap;
class PointerBinder;

// The results window: the rows of the last run, the naming choice, the target folder,
// "< Back" and "Save Results". The main window creates it hidden at the first run and
// reuses it; it owns the result record and the temporary outputs that record names, and
// deletes those when the user goes back or closes it.
class Form2 : public QWidget, private ISaveSource {
    Q_OBJECT
public:
    // mainWindow is shown again by "< Back"; it is not owned.
    Form2(Services& services, QWidget* mainWindow);

    // The load steps: colours, caption and icon, the custom pointer, the target folder from
    // the settings, the list's columns. Run once, after construction.
    void Form_Load();

    ResultRecord& Record() { return mRecord; }
    PointerState& Pointer() { return mPointer; }

signals:
    // Closing this window ends the program; main() quits when this is emitted.
    void ProgramEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton8_Click();
    void Text1_Change();
    // Sets the target folder text and stores it; a failed store reaches the caller's trap.
    void SetText1(const QString& text);
    // Deletes every temporary output of the last run: the shared part of "< Back" and
    // closing, with the label of each.
    void DeleteTempOutputs(ErrorTrap& trap, int deleteLabel);

    // ISaveSource: read live by "Save Results".
    QStringList SourcePaths() const override;
    QStringList TempOutputPaths() const override;
    bool HasCopy(int row) const override;
    fs::FileState ReducedState(int row) const override;
    OutputNaming Naming() const override;
    QString TargetFolderText() const override;
    bool SaveStopped() const override { return mSaveStopped; }

    Services& mServices;
    QWidget* mMainWindow;
    ResultRecord mRecord;
    PointerState mPointer;
    PointerBinder* mPointerBinder = nullptr;
    bool mAssigningText1 = false;
    bool mSaving = false;
    bool mSaveStopped = false;

    QTreeView* mListView1 = nullptr;
    QGroupBox* mFrame3 = nullptr;
    QRadioButton* mOption3 = nullptr;
    QRadioButton* mOption4 = nullptr;
    QGroupBox* mFrame1 = nullptr;
    QLineEdit* mText1 = nullptr;
    QPushButton* mPushButton7 = nullptr;
    QPushButton* mPushButton8 = nullptr;
    QPushButton* mPushButton6 = nullptr;
};

}  // namespace quenlyte
