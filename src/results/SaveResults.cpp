#include "results/SaveResults.h"

#include "base/ApplicationTitle.h"
#include "base/ErrorTrap.h"
#include "base/Paths.h"
#include "base/Services.h"
#include "base/SharedRoutines.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

namespace quenlyte {

namespace {

constexpr int kSubscriptOutOfRange = 9;

// Entry row of a list that may have changed while events were pumped.
QString EntryAt(const QStringList& list, int row) {
    if (row < 0 || row >= list.size()) {
        throw PlatformError(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    }
    return list.at(row);
}

}  // namespace

void SaveResults(const ISaveSource& source, IDialogs& dialogs) {
    ErrorTrap trap(dialogs, QStringLiteral("in Tolvane2021/08/31.Form2.PushButton6_Click "));

    if (!trap.Test(106, [&] { return IsFolderPath(source.TargetFolderText()); })) {
        trap.Step(142, [&] {
            dialogs.MessageBox(
                QStringLiteral("Folder does not exist. Please select another folder."),
                style::kOkOnly, ApplicationTitle());
        });
        return;
    }

    int count = 0;
    trap.Step(108, [&] { count = source.SourcePaths().size(); });
    for (int row = 0; row < count; ++row) {
        trap.Step(110, [] { PumpEvents(); });
        if (source.SaveStopped()) return;
        QString sourcePath;
        // A row that is gone (the list changed while events were pumped) is reported and
        // skipped, never saved under another row's name.
        if (!trap.Step(112, [&] { sourcePath = EntryAt(source.SourcePaths(), row); })) continue;
        // A row that failed to reduce has no copy to save.
        if (!source.HasCopy(row)) continue;
        OutputNaming naming = OutputNaming::Reduced;
        trap.Step(128, [&] { naming = source.Naming(); });
        QString target;
        trap.Step(134, [&] {
            target = TargetPath(source.TargetFolderText(), OutputFileName(sourcePath, naming));
        });
        trap.Step(136, [&] { fs::CopyReplacing(EntryAt(source.TempOutputPaths(), row), target); });
    }

    if (source.SaveStopped()) return;
    trap.Step(140, [&] {
        dialogs.MessageBox(QStringLiteral("Done."), style::kOkOnly, ApplicationTitle());
    });
}

void PickOutputFolder(Services& services, QObject* owner,
                      const std::function<void(const QString&)>& setFolderText) {
    ErrorTrap trap(services.dialogs,
                   QStringLiteral("in Tolvane2021/08/31.Form2.PushButton7_Click "));
    QString picked;
    trap.Step(100, [&] {
        const QString start = services.settings.Get(keys::kLastFolderDot, QString());
        picked = BrowseForFolder(services.dialogs, owner, QStringLiteral("Please select folder:"),
                                 start);
    });
    if (picked.isEmpty()) return;
    trap.Step(104, [&] { services.settings.Save(keys::kLastFolderDot, picked); });
    if (!picked.endsWith(fs::Separator())) {
        trap.Step(106, [&] { setFolderText(picked + fs::Separator()); });
    } else {
        trap.Step(108, [&] { setFolderText(picked); });
    }
}

}  // namespace quenlyte
