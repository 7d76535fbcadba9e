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
#include "results/SaveResults.h"

namespace quenlyte::cli {

namespace {

QString Absolute(const QString& path) {
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(path));
}

// The folder part of a path as written, with its last separator; "" for a bare name.
QString FolderPart(const QString& path) {
    qsizetype last = path.lastIndexOf(fs::Separator());
#ifdef Q_OS_WIN
    last = std::max(last, path.lastIndexOf(QLatin1Char('/')));
#endif
    return last < 0 ? QString() : path.left(last + 1);
}

// A folder written with trailing separators loses them (a root keeps its own), so its files
// read "folder/x.wav", not "folder//x.wav".
QString WithoutTrailingSeparators(QString folder) {
    while (folder.size() > 1 && folder.endsWith(fs::Separator())) folder.chop(1);
    return folder;
}

// Which directory entry a path names: its folder resolved (links, "..", "."), then its own
// name unresolved, since a copy replaces a name (a link at the target is replaced, not
// written through). Two paths naming the same entry give the same text.
class EntryNames {
public:
    QString Of(const QString& absolutePath) {
        const QFileInfo info(absolutePath);
        const QString folder = info.absolutePath();
        auto found = mFolders.constFind(folder);
        if (found == mFolders.constEnd()) {
            const QString canonical = QFileInfo(folder).canonicalFilePath();
            found = mFolders.insert(folder, canonical.isEmpty() ? folder : canonical);
        }
        QString name = *found + QLatin1Char('/') + info.fileName();
#ifdef Q_OS_WIN
        name = name.toLower();  // names differing in case name one file
#endif
        return name;
    }

private:
    QHash<QString, QString> mFolders;
};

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

std::vector<Item> PlanTargets(const QStringList& files, const CliOptions& options) {
    const OutputNaming naming =
        options.keepNames ? OutputNaming::SourceName : OutputNaming::Reduced;
    EntryNames entries;
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(files.size()));
    // Every source by its entry name, and every copy planned so far, by item.
    QHash<QString, int> sources;
    for (int i = 0; i < files.size(); ++i) {
        sources.insert(entries.Of(Absolute(files.at(i))), i);
    }
    QHash<QString, int> targets;
    for (int i = 0; i < files.size(); ++i) {
        Item item;
        item.shown = files.at(i);
        item.source = Absolute(item.shown);
        const QString name = OutputFileName(item.shown, naming);
        const QString folder =
            options.outputFolder.isEmpty() ? FolderPart(item.shown) : options.outputFolder;
        item.targetShown = folder.isEmpty() ? name : TargetPath(folder, name);
        item.target = Absolute(item.targetShown);

        const QString sourceEntry = entries.Of(item.source);
        const QString targetEntry = entries.Of(item.target);
        const auto replaced = sources.constFind(targetEntry);
        const auto earlier = targets.constFind(targetEntry);
        if (!fs::Exists(item.source)) {
            item.refusal = QStringLiteral("no such file");
        } else if (replaced != sources.constEnd() && targetEntry != sourceEntry) {
            item.refusal =
                QStringLiteral("the copy would replace another input, ") + files.at(*replaced);
        } else if (targetEntry == sourceEntry && !options.replaceOriginals) {
            item.refusal =
                QStringLiteral("the copy would replace the source (--replace-originals allows it)");
        } else if (earlier != targets.constEnd()) {
            item.refusal = QStringLiteral("the copy would have the same name as the copy of ") +
                           files.at(*earlier);
        } else {
            targets.insert(targetEntry, i);
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace quenlyte::cli
