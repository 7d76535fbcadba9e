#include "reduce/TargetRules.h"

#include <QDir>
#include <QHash>
#include <QSet>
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

}  // namespace

QString OutputFileName(const QString& sourcePath, OutputNaming naming) {
    const QString fileName = FileNameFromPath(sourcePath);
    if (naming == OutputNaming::SourceName) return fileName;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return fileName + QStringLiteral("-reduced");
    return fileName.left(dot) + QStringLiteral("-reduced") + fileName.mid(dot);
}

QString TargetPath(const QString& folderText, const QString& fileName) {
    return fs::Join(folderText, fileName);
}

std::vector<TargetName> NameTargets(const QStringList& sources, OutputNaming naming,
                                    const QString& outputFolder) {
    std::vector<TargetName> names;
    names.reserve(static_cast<size_t>(sources.size()));
    for (const QString& shown : sources) {
        TargetName name;
        name.shown = shown;
        name.source = Absolute(shown);
        const QString fileName = OutputFileName(shown, naming);
        const QString folder = outputFolder.isEmpty() ? FolderPart(shown) : outputFolder;
        name.targetShown = folder.isEmpty() ? fileName : TargetPath(folder, fileName);
        name.target = Absolute(name.targetShown);
        names.push_back(std::move(name));
    }
    return names;
}

namespace target_reasons {
QString SameName() { return QStringLiteral("another file of this save has the same name"); }
QString ReplacesInput() {
    return QStringLiteral("the copy would replace another file of this save");
}
QString SourceChanged() {
    return QStringLiteral("the source changed after it was reduced: reduce it again");
}
QString Exists() { return QStringLiteral("a file of that name exists (--overwrite replaces it)"); }
QString Appeared() { return QStringLiteral("a file of that name appeared while saving"); }
QString ReplacesSource() {
    return QStringLiteral("the copy would replace the source (--replace-originals allows it)");
}
QString NoSource() { return QStringLiteral("no such file"); }
}  // namespace target_reasons

TargetRules::TargetRules(TargetPolicy policy) : mPolicy(std::move(policy)) {}

fs::NameCase TargetRules::CaseOf(const QString& folder) const {
    return mPolicy.nameCase ? mPolicy.nameCase(folder) : fs::FolderNameCase(folder);
}

int TargetRules::AddRow(const QString& source, const QString& target) {
    Row row;
    row.source = source;
    row.target = target;
    row.reducedState = fs::StateOf(source);
    mRows.push_back(std::move(row));
    mDecisions.emplace_back();
    return static_cast<int>(mRows.size()) - 1;
}

void TargetRules::SetReducedState(int row, const fs::FileState& state) {
    mRows.at(static_cast<size_t>(row)).reducedState = state;
}

void TargetRules::SetPolicy(const TargetPolicy& policy) { mPolicy = policy; }

const std::vector<TargetDecision>& TargetRules::Decide() {
    // Every source by the file it is and by the name it was listed under (a listed link is
    // read through, so its name must not be replaced before it is reduced either).
    QHash<fs::FileId, int> sourceIds;
    QHash<fs::EntryKey, int> sourceNames;
    // Each row's names as entries, only while deciding: a long list keeps no more per row.
    std::vector<fs::EntryKey> sourceEntries(mRows.size());
    std::vector<fs::EntryKey> targetEntries(mRows.size());
    QHash<QString, fs::NameCase> cases;
    auto keyOf = [&](const QString& path) {
        const QString folder = fs::FolderOf(path);
        auto found = cases.constFind(folder);
        if (found == cases.constEnd()) found = cases.insert(folder, CaseOf(folder));
        return fs::EntryKeyOf(path, *found);
    };
    for (int i = 0; i < RowCount(); ++i) {
        Row& row = mRows[static_cast<size_t>(i)];
        sourceEntries[static_cast<size_t>(i)] = keyOf(row.source);
        targetEntries[static_cast<size_t>(i)] = keyOf(row.target);
        if (row.reducedState.exists && !sourceIds.contains(row.reducedState.id)) {
            sourceIds.insert(row.reducedState.id, i);
        }
        const fs::EntryKey& sourceEntry = sourceEntries[static_cast<size_t>(i)];
        if (!sourceNames.contains(sourceEntry)) sourceNames.insert(sourceEntry, i);
    }
    mSourceIds = QSet<fs::FileId>(sourceIds.keyBegin(), sourceIds.keyEnd());

    QSet<fs::EntryKey> written;
    for (int i = 0; i < RowCount(); ++i) {
        const Row& row = mRows[static_cast<size_t>(i)];
        TargetDecision decision;
        const fs::FileState& source = row.reducedState;
        const fs::FileState entry = fs::EntryStateOf(row.target);
        const bool isFile = entry.exists && !entry.isLink;
        const bool ownSource = isFile && entry.id == source.id;
        bool otherSource = isFile && !ownSource && sourceIds.contains(entry.id);
        const fs::EntryKey& sourceEntry = sourceEntries[static_cast<size_t>(i)];
        const fs::EntryKey& targetEntry = targetEntries[static_cast<size_t>(i)];
        const auto named = sourceNames.constFind(targetEntry);
        if (named != sourceNames.constEnd() && targetEntry != sourceEntry &&
            mRows[static_cast<size_t>(*named)].reducedState.id != source.id) {
            otherSource = true;
        }
        if (!source.exists) {
            decision.reason = target_reasons::NoSource();
        } else if (written.contains(targetEntry)) {
            decision.reason = target_reasons::SameName();
        } else if (otherSource) {
            decision.reason = target_reasons::ReplacesInput();
        } else if (ownSource) {
            decision.save = mPolicy.replaceOwnSources;
            decision.replacesOwnSource = true;
            if (!decision.save) decision.reason = target_reasons::ReplacesSource();
        } else if (entry.exists) {
            decision.save = mPolicy.replaceOtherFiles;
            decision.replacesOther = true;
            if (!decision.save) decision.reason = target_reasons::Exists();
        } else {
            decision.save = true;
        }
        if (decision.save) written.insert(targetEntry);
        mDecisions[static_cast<size_t>(i)] = decision;
    }
    return mDecisions;
}

int TargetRules::OwnSourcesReplaced() const {
    int count = 0;
    for (const TargetDecision& decision : mDecisions) {
        if (decision.save && decision.replacesOwnSource) ++count;
    }
    return count;
}

SaveOutcome TargetRules::Save(int row, const QString& copy, bool takeCopy) {
    const TargetDecision& decision = mDecisions.at(static_cast<size_t>(row));
    const Row& r = mRows.at(static_cast<size_t>(row));
    SaveOutcome outcome;
    if (!decision.save) {
        outcome.reason = decision.reason;
        return outcome;
    }
    fs::PlaceMode mode = fs::PlaceMode::NewName;
    if (decision.replacesOwnSource) {
        // The copy stands for the recording as it was reduced; a recording written since
        // (in place or as a new file under its name) is kept.
        const fs::FileState now = fs::StateOf(r.source);
        const fs::FileState entry = fs::EntryStateOf(r.target);
        if (!fs::Unchanged(r.reducedState, now) || entry.isLink || entry.id != now.id) {
            outcome.reason = target_reasons::SourceChanged();
            return outcome;
        }
        mode = fs::PlaceMode::Replace;
    } else if (decision.replacesOther) {
        const fs::FileState entry = fs::EntryStateOf(r.target);
        if (entry.exists && !entry.isLink && mSourceIds.contains(entry.id)) {
            outcome.reason = target_reasons::ReplacesInput();
            return outcome;
        }
        mode = fs::PlaceMode::Replace;
    }
    const fs::PlaceResult placed = fs::PlaceCopy(
        copy, r.source, r.target, mode, mPolicy.deferSync ? &mDeferred : nullptr, takeCopy);
    switch (placed.status) {
        case fs::PlaceResult::Status::Placed:
            outcome.saved = true;
            outcome.note = fs::NotCarriedNote(placed.notCarried);
            break;
        case fs::PlaceResult::Status::NameTaken:
            outcome.reason = target_reasons::Appeared();
            break;
        case fs::PlaceResult::Status::FolderGone:
            outcome.folderGone = true;
            outcome.reason = placed.error;
            break;
        case fs::PlaceResult::Status::Failed:
            outcome.reason = placed.error;
            break;
    }
    return outcome;
}

QString TargetRules::Finish() { return mDeferred.SyncAll(); }

}  // namespace quenlyte
