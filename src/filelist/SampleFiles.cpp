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

void LoadSampleFiles(Services& services, FileListModel& list) {
    // A missing record reads as "False", which unscrambles to no existing path.
    const QString record =
        UnscrambleText(services.settings.Get(keys::kSnapshot, false), kScrambleKey);
    if (!record.isEmpty()) {
        for (const QString& path : record.split(kRecordSeparator)) {
            if (PathExists(path) && !ListContainsText(list, path)) list.Append(path);
        }
    }
    if (services.dialogs.MessageBox(kOpenSamplesQuestion, style::kYesNo, ApplicationTitle()) ==
        BoxAnswer::Yes) {
        services.shell.OpenFolder(SamplesFolder(services.environment) + fs::Separator());
    }
}

void LoadSampleFilesClick(Services& services, FileListModel& list) {
    ErrorTrap trap(services.dialogs,
                   QStringLiteral("in Tolvane2021/08/31.Form1.PushButton8_Click "));
    trap.Step(100, [&] { LoadSampleFiles(services, list); });
}

}  // namespace quenlyte
