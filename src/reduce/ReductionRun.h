#pragma once

#include <QString>
#include <memory>

#include "base/Pointer.h"
#include "base/ProgressView.h"
#include "base/Services.h"
#include "filelist/FileListModel.h"
#include "reduce/CarriedTool.h"
#include "reduce/ResultRecord.h"

namespace quenlyte {

class ErrorTrap;
class ReductionJob;
struct FileOutcome;
struct FileStart;

// What the run needs of the windows around it: the results window's record and the
// switch from the main window to the results window at the end.
class IReductionHost {
public:
    virtual ~IReductionHost() = default;
    // The results window's record; the first call creates and loads the results window.
    virtual ResultRecord& Results() = 0;
    virtual void ShowResultsAndHideMain() = 0;
};

// "Start Reducing": the window's side of the reduction run. It runs the shared
// ReductionJob over the listed files, one file at a time and in list order, with every copy
// kept in the work folder, and shows what the job tells: the bar's value and "Processing: "
// caption as each file starts ("Please wait.. N" while SoX works long), a row per file with
// its sizes, "Fail to reduce" with the reason in its tool tip, or the warning of a damaged
// or rescued source. At the end the results window is shown. The click returns at once; the
// run goes on from the event loop, and a click during a run does nothing.
class ReductionRun {
public:
    static const QString kLocation;  // the error report's location text

    ReductionRun(Services& services, FileListModel& files, IProgressView& bar,
                 PointerState& pointer, IReductionHost& host);
    ~ReductionRun();

    void PushButton2_Click();
    bool Busy() const { return mBusy; }

    // The program is ending in the middle of a run: SoX is stopped, the run's temporary
    // files are deleted and no results are shown.
    void Abandon();

private:
    void Started(const FileStart& start);
    void Done(const FileOutcome& outcome);
    void Ended();

    Services& mServices;
    FileListModel& mFiles;
    IProgressView& mBar;
    PointerState& mPointer;
    IReductionHost& mHost;
    std::unique_ptr<ErrorTrap> mTrap;  // the run's error trap, for as long as it runs
    std::unique_ptr<ReductionJob> mJob;
    PreparedTool mTool;
    int mCount = 0;
    int mRow = -1;
    bool mBusy = false;
};

}  // namespace quenlyte
