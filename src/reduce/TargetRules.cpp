/*
 * Decides and then carries out where each row's reduced copy is saved. Rows are added in order,
 * each with its source's state. Decide compares every target with all sources, by file identity
 * and by a 64-bit digest of the name. It refuses a second write to one name and any copy that
 * would replace another row's source. It replaces the row's own source or another existing file
 * only as the policy allows. Save checks again at write time, places the copy through
 * fs::PlaceCopy and can defer syncs into mDeferred. The calls run AddRow for each row, Decide,
 * Save for each row, then Finish.
 */
#include "reduce/TargetRules.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "base/Paths.h"
#include "platform/FileSystem.h"

namespace quenlyte {

namespace {

// The folder part of a path as written, with its last separator; "" for a bare name.
QString FolderPart(const QString& path) {
    qsizetype last = path.lastIndexOf(fs::Separator());
#ifdef Q_OS_WIN
    // On Windows '/' also separates folders, so the later of the two separators ends the folder
    // part.
    last = std::max(last, path.lastIndexOf(QLatin1Char('/')));
#endif
    return last < 0 ? QString() : path.left(last + 1);
}

// An entry as 64 bits: its folder's file and its name as the folder compares names, or,
// for a folder that does not exist yet, the whole path. Two different entries share one with
// odds of about 1 in 2^64 a pair; sharing can only refuse a row (as a second copy of a name,
// or as replacing an input), never let a file be replaced.
quint64 Digest(const QString& path, fs::NameCase rule) {
    const fs::EntryKey key = fs::EntryKeyOf(path, rule);
    // Without a folder identity the digest is a seeded hash of the whole path's name key, so such
    // names are compared only with each other by spelling.
    if (!key.folder.valid) return static_cast<quint64>(qHash(fs::NameKey(path, rule), 0x66726565));
    // The name hash is seeded with the folder's device and inode, so two spellings of one folder
    // give one digest for the same name.
    const size_t folder = qHashMulti(size_t{0x51756e6c}, key.folder.device, key.folder.inode);
    return static_cast<quint64>(qHash(key.name, folder));
}

}  // namespace

QString OutputFileName(const QString& sourcePath, OutputNaming naming) {
    const QString fileName = FileNameFromPath(sourcePath);
    if (naming == OutputNaming::SourceName) return fileName;
    // The split is at the last dot: "take.2.WAV" has its dot at 6, giving "take.2" + "-reduced" +
    // ".WAV"; ".wav" has its dot at 0, giving "-reduced.wav".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return fileName + QStringLiteral("-reduced");
    return fileName.left(dot) + QStringLiteral("-reduced") + fileName.mid(dot);
}

QString TargetPath(const QString& folderText, const QString& fileName) {
    return fs::Join(folderText, fileName);
}

QString AbsolutePath(const QString& path, const QString& base) {
    return QDir::toNativeSeparators(QDir::isAbsolutePath(path) ? path : fs::Join(base, path));
}

TargetName NameTarget(const QString& shown, OutputNaming naming, const QString& outputFolder,
                      const QString& base) {
    TargetName name;
    name.shown = shown;
    name.source = AbsolutePath(shown, base);
    const QString fileName = OutputFileName(shown, naming);
    // With no output folder the copy goes beside the source as written: "a/x.wav" gives
    // "a/x-reduced.wav". A bare "x.wav" has no folder part and becomes just the file name, made
    // absolute under base.
    const QString folder = outputFolder.isEmpty() ? FolderPart(shown) : outputFolder;
    name.targetShown = folder.isEmpty() ? fileName : TargetPath(folder, fileName);
    name.target = AbsolutePath(name.targetShown, base);
    return name;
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

QString TargetDecision::Reason() const {
    switch (refusal) {
        case Refusal::None:
            return QString();
        case Refusal::NoSource:
            return target_reasons::NoSource();
        case Refusal::SameName:
            return target_reasons::SameName();
        case Refusal::ReplacesInput:
            return target_reasons::ReplacesInput();
        case Refusal::ReplacesSource:
            return target_reasons::ReplacesSource();
        case Refusal::Exists:
            return target_reasons::Exists();
    }
    // Reached only by a value outside the enum, which gets an empty reason.
    return QString();
}

TargetRules::TargetRules(PathOf sourceOf, PathOf targetOf, TargetPolicy policy)
    : mSourceOf(std::move(sourceOf)), mTargetOf(std::move(targetOf)), mPolicy(std::move(policy)) {}

void TargetRules::Reserve(int rows) {
    mReducedStates.reserve(static_cast<size_t>(rows));
    mDecisions.reserve(static_cast<size_t>(rows));
}

fs::NameCase TargetRules::CaseOf(const QString& folder) const {
    return mPolicy.nameCase ? mPolicy.nameCase(folder) : fs::FolderNameCase(folder);
}

int TargetRules::AddRow() {
    const int row = RowCount();
    // The source's state is read here, when the row is added, and stands as its state when reduced
    // until SetReducedState replaces it.
    mReducedStates.push_back(fs::StateOf(mSourceOf(row)));
    mDecisions.emplace_back();
    return row;
}

void TargetRules::SetReducedState(int row, const fs::FileState& state) {
    mReducedStates.at(static_cast<size_t>(row)) = state;
}

void TargetRules::SetPolicy(const TargetPolicy& policy) { mPolicy = policy; }

const std::vector<TargetDecision>& TargetRules::Decide() {
    using Refusal = TargetDecision::Refusal;
    // Every source by the file it is and by the name it was listed under (a listed link is
    // read through, so its name must not be replaced before it is reduced either). Names are
    // kept as digests and files as sorted numbers: a long list costs a few bytes a row here.
    QHash<QString, fs::NameCase> cases;
    // Name case is looked up once per folder and cached, since CaseOf may ask the file system.
    auto digestOf = [&](const QString& path) {
        const QString folder = fs::FolderOf(path);
        auto found = cases.constFind(folder);
        if (found == cases.constEnd()) found = cases.insert(folder, CaseOf(folder));
        return Digest(path, *found);
    };
    std::vector<RowDigest> sourceNames;
    sourceNames.reserve(mReducedStates.size());
    mSourceIds.clear();
    for (int i = 0; i < RowCount(); ++i) {
        const fs::FileState& source = mReducedStates[static_cast<size_t>(i)];
        // Only existing sources with a valid identity go into mSourceIds. Sorting and removing
        // duplicates lets IsSource search it by bisection, so two rows listing one file give a
        // single entry.
        if (source.exists && source.id.valid) mSourceIds.push_back(IdKeyOf(source.id));
        sourceNames.push_back({digestOf(mSourceOf(i)), i});
    }
    std::sort(mSourceIds.begin(), mSourceIds.end());
    mSourceIds.erase(std::unique(mSourceIds.begin(), mSourceIds.end()), mSourceIds.end());
    mSourceIds.shrink_to_fit();
    // Sorting by digest and then row lets a lower_bound with row -1 find the first row listed
    // under a digest.
    std::sort(sourceNames.begin(), sourceNames.end());

    QSet<quint64> written;
    for (int i = 0; i < RowCount(); ++i) {
        TargetDecision decision;
        const QString target = mTargetOf(i);
        const fs::FileState& source = mReducedStates[static_cast<size_t>(i)];
        const fs::FileState entry = fs::EntryStateOf(target);
        // The target entry is read without following links, so a link at the target is never taken
        // as a source. It can only be replaced as another file.
        const bool isFile = entry.exists && !entry.isLink;
        const bool ownSource = isFile && entry.id == source.id;
        bool otherSource = isFile && !ownSource && IsSource(entry.id);
        // The first row listed under the target's name, unless that is this row's own.
        const quint64 targetEntry = digestOf(target);
        // named is the first row whose source name has the target's digest. namesOwnSource is true
        // when this row's own source is listed under that name.
        const auto named =
            std::lower_bound(sourceNames.begin(), sourceNames.end(), RowDigest{targetEntry, -1});
        const bool namesOwnSource =
            std::binary_search(sourceNames.begin(), sourceNames.end(), RowDigest{targetEntry, i});
        // A target named like another row's source, that is a different file, counts as another
        // input even if that file is missing or the entry is a link. For example, with row 0
        // listing a.wav and row 1's copy aimed at a.wav, row 1 is refused as ReplacesInput.
        if (named != sourceNames.end() && named->digest == targetEntry && !namesOwnSource &&
            mReducedStates[static_cast<size_t>(named->row)].id != source.id) {
            otherSource = true;
        }
        // The order of the checks sets which refusal a row shows: a missing source, then a name
        // already written by an earlier row, then another input, then its own source, then any
        // existing file.
        if (!source.exists) {
            decision.refusal = Refusal::NoSource;
        } else if (written.contains(targetEntry)) {
            decision.refusal = Refusal::SameName;
        } else if (otherSource) {
            decision.refusal = Refusal::ReplacesInput;
        } else if (ownSource) {
            decision.save = mPolicy.replaceOwnSources;
            decision.replacesOwnSource = true;
            if (!decision.save) decision.refusal = Refusal::ReplacesSource;
        } else if (entry.exists) {
            decision.save = mPolicy.replaceOtherFiles;
            decision.replacesOther = true;
            if (!decision.save) decision.refusal = Refusal::Exists;
        } else {
            decision.save = true;
        }
        // Only saved rows claim their name. A refused row does not block a later row with the same
        // target, and of two saved rows aiming at one name the first wins.
        if (decision.save) written.insert(targetEntry);
        mDecisions[static_cast<size_t>(i)] = decision;
    }
    return mDecisions;
}

bool TargetRules::IsSource(const fs::FileId& id) const {
    return id.valid && std::binary_search(mSourceIds.begin(), mSourceIds.end(), IdKeyOf(id));
}

int TargetRules::OwnSourcesReplaced() const {
    int count = 0;
    for (const TargetDecision& decision : mDecisions) {
        if (decision.save && decision.replacesOwnSource) ++count;
    }
    return count;
}

SaveOutcome TargetRules::Save(int row, const QString& copy, bool takeCopy) {
    // at() throws for a row number that was never added or never decided.
    const TargetDecision& decision = mDecisions.at(static_cast<size_t>(row));
    const fs::FileState& reduced = mReducedStates.at(static_cast<size_t>(row));
    SaveOutcome outcome;
    // A row Decide refused returns its refusal text without touching the disk.
    if (!decision.save) {
        outcome.reason = decision.Reason();
        return outcome;
    }
    const QString source = mSourceOf(row);
    const QString target = mTargetOf(row);
    fs::PlaceMode mode = fs::PlaceMode::NewName;
    if (decision.replacesOwnSource) {
        // The copy stands for the recording as it was reduced; a recording written since
        // (in place or as a new file under its name) is kept.
        const fs::FileState now = fs::StateOf(source);
        const fs::FileState entry = fs::EntryStateOf(target);
        // The own source must still be in the state it was reduced from. The target must not have
        // become a link and must still be that same file, or a newer recording would be
        // overwritten.
        if (!fs::Unchanged(reduced, now) || entry.isLink || entry.id != now.id) {
            outcome.reason = target_reasons::SourceChanged();
            return outcome;
        }
        mode = fs::PlaceMode::Replace;
    } else if (decision.replacesOther) {
        const fs::FileState entry = fs::EntryStateOf(target);
        // The file now at the target is checked against the sources known at Decide time. A listed
        // source moved there since is not replaced.
        if (entry.exists && !entry.isLink && IsSource(entry.id)) {
            outcome.reason = target_reasons::ReplacesInput();
            return outcome;
        }
        mode = fs::PlaceMode::Replace;
    }
    const fs::PlaceResult placed = fs::PlaceCopy(
        copy, source, target, mode, mPolicy.deferSync ? &mDeferred : nullptr, takeCopy);
    switch (placed.status) {
        case fs::PlaceResult::Status::Placed:
            outcome.saved = true;
            outcome.note = fs::NotCarriedNote(placed.notCarried);
            break;
        case fs::PlaceResult::Status::NameTaken:
            outcome.reason = target_reasons::Appeared();
            break;
        case fs::PlaceResult::Status::FolderGone:
            // folderGone lets the caller stop the rest of a save once the target folder is
            // missing.
            outcome.folderGone = true;
            outcome.reason = placed.error;
            break;
        case fs::PlaceResult::Status::Failed:
            outcome.reason = placed.error;
            break;
    }
    return outcome;
}

// Returns what mDeferred.SyncAll reports, so the save is said to be done only after this call.
QString TargetRules::Finish() { return mDeferred.SyncAll(); }

}  // namespace quenlyte
