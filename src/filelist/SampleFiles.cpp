#include "filelist/SampleFiles.h"

#include "base/ApplicationTitle.h"
#include "base/ErrorTrap.h"
#include "base/Services.h"
#include "base/SharedRoutines.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListOperations.h"
#include "filelist/FolderScan.h"
#include "platform/FileSystem.h"

namespace quenlyte {

const QString kScrambleKey = QStringLiteral("quillmar");
const QString kOpenSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");
const QString kNoSamplesMessage = QStringLiteral("No example files were found.");

namespace {
const QChar kRecordSeparator = QLatin1Char('|');

// Shifts every code from 1 to 255 by the key's codes in turn (direction +1 or -1),
// wrapping within 1..255.
QString Shift(const QString& text, const QString& key, int direction) {
    if (key.isEmpty()) return text;
    QString out;
    out.reserve(text.size());
    qsizetype k = 0;
    for (const QChar c : text) {
        int v = c.unicode();
        const int m = key[k].unicode();
        k = (k + 1) % key.size();
        if (v <= 255) {
            v += direction * m;
            if (v > 255) v -= 255;
            if (v < 1) v += 255;
        }
        out.append(QChar(v));
    }
    return out;
}

// The paths of the sample record, in order; none when the record is empty.
QStringList RecordedPaths(const QString& scrambled) {
    const QString record = UnscrambleText(scrambled, kScrambleKey);
    if (record.isEmpty()) return {};
    return record.split(kRecordSeparator);
}

// True when path names a file directly inside folder (as TakeSampleSnapshot writes them).
bool IsInFolder(const QString& path, const QString& folder) {
    const QString prefix = folder + fs::Separator();
    return path.size() > prefix.size() && path.startsWith(prefix) &&
           !path.mid(prefix.size()).contains(fs::Separator());
}
}  // namespace

QString ScrambleText(const QString& text, const QString& key) { return Shift(text, key, +1); }

QString UnscrambleText(const QString& text, const QString& key) { return Shift(text, key, -1); }

QString SamplesFolder(const Environment& environment) {
    return environment.InProgramFolder(QStringLiteral("Samples"));
}

void TakeSampleSnapshot(Services& services) {
    const QString folder = SamplesFolder(services.environment);
    QStringList paths;
    for (const QString& name : ListFolderFiles(folder, QStringLiteral("*.*"))) {
        paths.append(folder + fs::Separator() + name);
    }
    services.settings.Save(keys::kSnapshot,
                           ScrambleText(paths.join(kRecordSeparator), kScrambleKey));
}

bool SampleRecordWanted(Services& services) {
    const QString scrambled = services.settings.Get(keys::kSnapshot, QString());
    if (scrambled.isEmpty()) return true;
    const QString folder = SamplesFolder(services.environment);
    for (const QString& path : RecordedPaths(scrambled)) {
        if (!IsInFolder(path, folder)) return true;
    }
    return false;
}

void LoadSampleFiles(Services& services, FileListModel& list) {
    // A missing record reads as "False", which unscrambles to no path in the folder. Only
    // files of this program's own Samples folder count: a record taken by another copy of
    // the program (a build tree, another install) names files that are not ours.
    const QString folder = SamplesFolder(services.environment);
    QStringList samples;
    for (const QString& path : RecordedPaths(services.settings.Get(keys::kSnapshot, false))) {
        if (IsInFolder(path, folder) && PathExists(path)) samples.append(path);
    }
    if (samples.isEmpty()) {
        // Nothing to load and no folder worth opening.
        services.dialogs.MessageBox(kNoSamplesMessage, style::kOkOnly, ApplicationTitle());
        return;
    }
    for (const QString& path : samples) {
        if (!ListContainsText(list, path)) list.Append(path);
    }
    if (services.dialogs.MessageBox(kOpenSamplesQuestion, style::kYesNo, ApplicationTitle()) ==
        BoxAnswer::Yes) {
        services.shell.OpenFolder(SamplesFolder(services.environment) + fs::Separator());
    }
}

void LoadSampleFilesClick(Services& services, FileListModel& list) {
    ErrorTrap trap(services.dialogs, Form1Location() + QStringLiteral("PushButton8_Click "));
    trap.Step(100, [&] { LoadSampleFiles(services, list); });
}

}  // namespace quenlyte
