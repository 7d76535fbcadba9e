#pragma once

#include <QString>
#include <QStringList>

#include "base/Pointer.h"
#include "base/ProgressView.h"
#include "base/Services.h"
#include "filelist/FileListModel.h"
#include "reduce/ResultRecord.h"

namespace quenlyte {

class ErrorTrap;

// What the run needs of the windows around it: the results window's record and the
// switch from the main window to the results window at the end.
class IReductionHost {
public:
    virtual ~IReductionHost() = default;
    // The results window's record; the first call creates and loads the results window.
    virtual ResultRecord& Results() = 0;
    virtual void ShowResultsAndHideMain() = 0;
};

// "Start Reducing": has SoX write a one-channel copy of every listed file, in list order,
// into the working folder, and records a row per file for the results window. A row counts
// as reduced only when SoX ended by itself with status 0, printed no " FAIL " line and the
// output file exists; otherwise any partial output is deleted and the row shows
// "Fail to reduce" with SoX's first error line kept. Window events are pumped while SoX
// works; a click during a run does nothing.
class ReductionRun {
public:
    static const QString kLocation;  // the error report's location text

    ReductionRun(Services& services, FileListModel& files, IProgressView& bar,
                 PointerState& pointer, IReductionHost& host);

    void PushButton2_Click();
    bool Busy() const { return mBusy; }

    // The program is ending in the middle of a run: SoX is stopped, the run's temporary
    // files are deleted and no results are shown.
    void Abandon() { mAbandoned = mBusy; }

private:
    void ReduceList(ErrorTrap& trap, const QStringList& sources);

    Services& mServices;
    FileListModel& mFiles;
    IProgressView& mBar;
    PointerState& mPointer;
    IReductionHost& mHost;
    bool mBusy = false;
    bool mAbandoned = false;
};

// A temporary output path in folder that names nothing yet: "rtanek", eight digits from
// 1 to 9 drawn from random, then "." and the extension (nothing when it is empty).
QString DrawOutputPath(const QString& folder, const QString& extension, IRandom& random);

}  // namespace quenlyte
