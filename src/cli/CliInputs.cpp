#include "cli/CliInputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdio>

#include "base/SharedRoutines.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "platform/FileSystem.h"

namespace quenlyte::cli {

namespace {

// A folder written with trailing separators loses them (a root keeps its own), so its files
// read "folder/x.wav", not "folder//x.wav".
QString WithoutTrailingSeparators(QString folder) {
    while (folder.size() > 1 && folder.endsWith(fs::Separator())) folder.chop(1);
    return folder;
}

}  // namespace

bool ReadPathList(const QString& file, bool nul, QStringList& paths, QString& error) {
    QFile list;
    const bool opened = file == QLatin1String("-")
                            ? list.open(stdin, QIODevice::ReadOnly)
                            : (list.setFileName(file), list.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("cannot read the list ") + file + QStringLiteral(": ") +
                list.errorString();
        return false;
    }
    const QByteArray bytes = list.readAll();
    if (list.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read the list ") + file + QStringLiteral(": ") +
                list.errorString();
        return false;
    }
    for (QByteArray entry : bytes.split(nul ? '\0' : '\n')) {
        // A list written on Windows ends its lines with CR LF.
        if (!nul && entry.endsWith('\r')) entry.chop(1);
        if (!entry.isEmpty()) paths.append(QFile::decodeName(entry));
    }
    return true;
}

QStringList ExpandFolders(const QStringList& paths, IDialogs& dialogs) {
    QStringList files;
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        if (!IsFolderPath(path)) {
            files.append(path);
            continue;
        }
        FileListModel folderFiles;
        AppendFolderTree(folderFiles, WithoutTrailingSeparators(path), QStringLiteral("*.wav"),
                         dialogs);
        files.append(folderFiles.Texts());
    }
    return files;
}

}  // namespace quenlyte::cli
