#pragma once

#include <QWidget>
#include <memory>

#include "base/Pointer.h"
#include "base/Services.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "reduce/ReductionRun.h"

class QPushButton;

namespace quenlyte {

class FileListView;
class Form2;
class PointerBinder;
class ProgressBar;

// The main window: the file list and the buttons that start every operation. It is also
// the reduction run's host: it creates the results window on first use and hands over to it.
class Form1 : public QWidget, public IReductionHost {
    Q_OBJECT
public:
    explicit Form1(Services& services, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence; main() calls it once before showing the window.
    void Form_Load();

    PointerState& Pointer() { return mPointer; }
    FileListModel& List() { return mList; }
    FileListView* ListView() const { return mListView; }
    ReductionRun& Run() { return *mRun; }
    // The results window, once a run has created it.
    Form2* ResultsWindow() const { return mForm2.get(); }

    // Files and folders named on the command line: added as a drop on the list adds them.
    void AddStartPaths(const QStringList& paths) { AddDroppedPaths(paths); }

    // IReductionHost
    ResultRecord& Results() override;
    void ShowResultsAndHideMain() override;

    // Ends the program as the user closing the shown window does: the results window when it
    // is shown (its copies are deleted), else this window (a run or a folder scan stops).
    // Does nothing once the windows are closed.
    void CloseProgram();

signals:
    // The user closed the main window: the program ends.
    void ProgramEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyMainSkin();
    void OpenHomePageAtRandom();

    void PushButton1_Click();
    void PushButton3_Click();
    void PushButton5_Click();
    void PushButton7_Click();
    void PushButton8_Click();
    void RemoveSelectedEntry();
    void AddDroppedPaths(const QStringList& paths);
    // What the window gives its folder scans to run between their steps.
    static EventPump ScanPump();

    Services& mServices;
    PointerState mPointer;
    FileListModel mList;
    PointerBinder* mPointerBinder = nullptr;
    FileListView* mListView = nullptr;
    ProgressBar* mProgressBar = nullptr;
    std::unique_ptr<ReductionRun> mRun;
    std::unique_ptr<Form2> mForm2;
    // The program is ending: a folder scan in progress stops.
    bool mEnding = false;
};

}  // namespace quenlyte
