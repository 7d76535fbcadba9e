#include "reduce/TargetRules.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "base/Paths.h"
#include "platform/FileSystem.h"

namespace quenlyte {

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

QString OutputFileName(const QString& sourcePath, OutputNaming naming) {
    const QString fileName = FileNameFromPath(sourcePath);
    if (naming == OutputNaming::SourceName) return fileName;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return fileName + QStringLiteral("-reduced");
    return fileName.left(dot) + QStringLiteral("-reduced") + fileName.mid(dot);
}

QString TargetPath(const QString& folderText, const QString& fileName) {
    const QChar separator = fs::Separator();
    if (folderText.endsWith(separator)) return folderText + fileName;
    return folderText + separator + fileName;
}

TargetRules TargetRules::InWorkFolder() { return TargetRules(); }

TargetRules TargetRules::ToTargets(OutputNaming naming, const QString& outputFolder,
                                   bool replaceOriginals) {
    TargetRules rules;
    rules.mInWorkFolder = false;
    rules.mNaming = naming;
    rules.mOutputFolder = outputFolder;
    rules.mReplaceOriginals = replaceOriginals;
    return rules;
}

std::vector<TargetPlan> TargetRules::Plan(const QStringList& sources) const {
    std::vector<TargetPlan> plans;
    plans.reserve(static_cast<size_t>(sources.size()));
    if (mInWorkFolder) {
        for (const QString& source : sources) plans.push_back({source, source, {}, {}, {}});
        return plans;
    }
    EntryNames entries;
    // Every source by its entry name, and every copy planned so far, by position.
    QHash<QString, int> sourceEntries;
    for (int i = 0; i < sources.size(); ++i) {
        sourceEntries.insert(entries.Of(Absolute(sources.at(i))), i);
    }
    QHash<QString, int> targets;
    for (int i = 0; i < sources.size(); ++i) {
        TargetPlan plan;
        plan.shown = sources.at(i);
        plan.source = Absolute(plan.shown);
        const QString name = OutputFileName(plan.shown, mNaming);
        const QString folder = mOutputFolder.isEmpty() ? FolderPart(plan.shown) : mOutputFolder;
        plan.targetShown = folder.isEmpty() ? name : TargetPath(folder, name);
        plan.target = Absolute(plan.targetShown);

        const QString sourceEntry = entries.Of(plan.source);
        const QString targetEntry = entries.Of(plan.target);
        const auto replaced = sourceEntries.constFind(targetEntry);
        const auto earlier = targets.constFind(targetEntry);
        if (!fs::Exists(plan.source)) {
            plan.refusal = QStringLiteral("no such file");
        } else if (replaced != sourceEntries.constEnd() && targetEntry != sourceEntry) {
            plan.refusal =
                QStringLiteral("the copy would replace another input, ") + sources.at(*replaced);
        } else if (targetEntry == sourceEntry && !mReplaceOriginals) {
            plan.refusal =
                QStringLiteral("the copy would replace the source (--replace-originals allows it)");
        } else if (earlier != targets.constEnd()) {
            plan.refusal = QStringLiteral("the copy would have the same name as the copy of ") +
                           sources.at(*earlier);
        } else {
            targets.insert(targetEntry, i);
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

}  // namespace quenlyte
