#include "results/SaveResults.h"

#include "base/ApplicationTitle.h"
#include "base/ErrorTrap.h"
#include "base/Paths.h"
#include "base/Services.h"
#include "base/SharedRoutines.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "reduce/TargetRules.h"

namespace quenlyte {

namespace {

constexpr int kSubscriptOutOfRange = 9;
// Lines of files not saved that the report names; the rest are counted.
constexpr int kReportLines = 20;

// Entry row of a list that may have changed while events were pumped.
QString EntryAt(const QStringList& list, int row) {
    if (row < 0 || row >= list.size()) {
        throw PlatformError(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    }
    return list.at(row);
}

}  // namespace

namespace {

QString SavedReport(int saved, int total, const QStringList& notSaved) {
    QString text = QStringLiteral("Saved %1 of %2 files.").arg(saved).arg(total);
    for (int i = 0; i < notSaved.size() && i < kReportLines; ++i)
        text += QLatin1Char('\n') + notSaved.at(i);
    if (notSaved.size() > kReportLines)
        text += QStringLiteral("\nand %1 more").arg(notSaved.size() - kReportLines);
    return text;
}

QString ReplaceQuestion(int count) {
    if (count == 1) {
        return QStringLiteral(
            "Saving will replace 1 recording by its one-channel copy. Do you want to go on?");
    }
    return QStringLiteral(
               "Saving will replace %1 recordings by their one-channel copies. Do you want to "
               "go on?")
        .arg(count);
}

}  // namespace

void SaveResults(const ISaveSource& source, IDialogs& dialogs, const EventPump& pump) {
    ErrorTrap trap(dialogs, Form2Location() + QStringLiteral("PushButton6_Click "));

    if (!trap.TestOrTrue(106, [&] { return IsFolderPath(source.TargetFolderText()); })) {
        trap.Step(142, [&] {
            dialogs.MessageBox(
                QStringLiteral("Folder does not exist. Please select another folder."),
                style::kOkOnly, ApplicationTitle());
        });
        return;
    }

    // [108] to [134]: every row that has a copy gets its target, and the rules decide them
    // all before anything is written. The person chose the folder, so other files there are
    // replaced; a row's own source only after the question below.
    TargetPolicy policy;
    policy.replaceOtherFiles = true;
    policy.replaceOwnSources = true;
    QStringList sources;  // each rules row's source
    QStringList names;    // each rules row's file name, also for the report
    QStringList copies;
    const QString folder = source.TargetFolderText();
    TargetRules rules([&](int row) { return sources.at(row); },
                      [&](int row) { return TargetPath(folder, names.at(row)); }, policy);
    trap.Step(108, [&] {
        const QStringList rowSources = source.SourcePaths();
        const QStringList outputs = source.TempOutputPaths();
        const OutputNaming naming = source.Naming();
        for (int row = 0; row < rowSources.size(); ++row) {
            // A row that failed to reduce has no copy to save.
            if (!source.HasCopy(row)) continue;
            sources.append(rowSources.at(row));
            names.append(OutputFileName(rowSources.at(row), naming));
            const int added = rules.AddRow();
            // A row whose state was not recorded is taken as it is now.
            const fs::FileState reduced = source.ReducedState(row);
            if (reduced.exists) rules.SetReducedState(added, reduced);
            copies.append(EntryAt(outputs, row));
        }
        rules.Decide();
    });
    if (rules.OwnSourcesReplaced() > 0) {
        BoxAnswer answer = BoxAnswer::No;
        trap.Step(109, [&] {
            answer = dialogs.MessageBox(ReplaceQuestion(rules.OwnSourcesReplaced()), style::kYesNo,
                                        ApplicationTitle());
        });
        if (answer != BoxAnswer::Yes) return;
    }

    int saved = 0;
    QStringList notSaved;
    for (int row = 0; row < rules.RowCount(); ++row) {
        trap.Step(110, [&] {
            if (pump) pump();
        });
        if (source.SaveStopped()) break;
        SaveOutcome outcome;
        trap.Step(136, [&] { outcome = rules.Save(row, copies.at(row)); });
        if (outcome.saved) {
            ++saved;
            if (!outcome.note.isEmpty())
                notSaved.append(names.at(row) + QStringLiteral(": ") + outcome.note);
        } else {
            notSaved.append(names.at(row) + QStringLiteral(": ") + outcome.reason);
        }
        // The folder is gone: every later file would find it gone too.
        if (outcome.folderGone) break;
    }
    const QString syncError = rules.Finish();
    if (source.SaveStopped()) return;
    if (!syncError.isEmpty()) {
        notSaved.append(QStringLiteral("the copies may not be on disk: ") + syncError);
        saved = 0;
    }
    trap.Step(140, [&] {
        const bool done = saved == rules.RowCount() && notSaved.isEmpty();
        dialogs.MessageBox(
            done ? QStringLiteral("Done.") : SavedReport(saved, rules.RowCount(), notSaved),
            style::kOkOnly, ApplicationTitle());
    });
}

void PickOutputFolder(Services& services, QObject* owner,
                      const std::function<void(const QString&)>& setFolderText) {
    ErrorTrap trap(services.dialogs, Form2Location() + QStringLiteral("PushButton7_Click "));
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
