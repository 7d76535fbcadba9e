#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/FilePlacement.h"

// The one set of rules that decides where a copy may go, for the window and the command
// line alike: files are known by device and inode; within a save each target is written
// once; a copy replaces its own source only when allowed and only when the source is
// unchanged since it was reduced; a new name is taken atomically; saved means on disk.
namespace quenlyte {

// How the saved copies are named: "Save x.wav as x-reduced.wav" (Option3) or
// "Save x.wav as x.wav" (Option4).
enum class OutputNaming { Reduced, SourceName };

// The name a reduced copy is saved under, from the source's path. The file name (the text
// after the last separator) is split at its last ".": stem and extension, the extension's
// case kept. Reduced gives stem + "-reduced." + extension, SourceName the file name itself:
// take.2.WAV gives take.2-reduced.WAV, .wav gives -reduced.wav, demo. gives demo-reduced.
// A name without any "." is all stem and has no extension: demo gives demo-reduced or demo.
QString OutputFileName(const QString& sourcePath, OutputNaming naming);

// The folder text, one separator unless the text already ends with one, and the name.
QString TargetPath(const QString& folderText, const QString& fileName);

// Where the copy of one source goes, as the command line names it.
struct TargetName {
    QString shown;        // the source as the user wrote it
    QString source;       // the same made absolute: what SoX reads
    QString target;       // where the copy goes, absolute
    QString targetShown;  // the target written as the source was
};

// A path made absolute: as it is when it is, else below base (an absolute folder, such as
// the current one).
QString AbsolutePath(const QString& path, const QString& base);

// Names the copy of one source: beside it, or in outputFolder when that is not empty, as
// x-reduced.wav or x.wav. Relative paths are taken from base (AbsolutePath).
TargetName NameTarget(const QString& shown, OutputNaming naming, const QString& outputFolder,
                      const QString& base);

// Why a row is not saved, as the row and the command line's record show it.
namespace target_reasons {
QString SameName();        // "another file of this save has the same name"
QString ReplacesInput();   // "the copy would replace another file of this save"
QString SourceChanged();   // "the source changed after it was reduced: reduce it again"
QString Exists();          // "a file of that name exists (--overwrite replaces it)"
QString Appeared();        // "a file of that name appeared while saving"
QString ReplacesSource();  // "the copy would replace the source (--replace-originals allows it)"
QString NoSource();        // "no such file"
}  // namespace target_reasons

// How one front end uses the rules.
struct TargetPolicy {
    // Replace an existing file at a target that is no input of the save: the window does
    // (the person chose the folder), the command line with --overwrite.
    bool replaceOtherFiles = false;
    // Replace a row's own source with its copy: the window once the person said yes to its
    // question, the command line with --replace-originals.
    bool replaceOwnSources = false;
    // Sync with one syncfs per file system at the end instead of file by file.
    bool deferSync = true;
    // How names compare in a target folder; fs::FolderNameCase when empty. Tests put a
    // stand-in here where a case-insensitive file system cannot be mounted.
    std::function<fs::NameCase(const QString& folder)> nameCase;
};

// The decision for one row, by what was on disk when Decide ran. Kept small: a long list
// holds one a row.
struct TargetDecision {
    // Why a row is not saved: one of target_reasons.
    enum class Refusal : quint8 { None, NoSource, SameName, ReplacesInput, ReplacesSource, Exists };
    bool save = false;
    bool replacesOwnSource = false;  // the copy will replace the file it was made from
    bool replacesOther = false;      // the copy will replace a file (or link) that is no input
    Refusal refusal = Refusal::None;
    // When not saved: the refusal's text; "" when saved.
    QString Reason() const;
};

// What became of one row's save.
struct SaveOutcome {
    bool saved = false;
    bool folderGone = false;  // the target's folder is gone: a save may stop here
    QString reason;           // when not saved: a target_reasons text or the system's reason
    QString note;             // when saved: the attributes that could not be carried, or ""
};

class TargetRules {
public:
    // A row's source as listed (links followed), or the path its copy goes to: the rules ask
    // their owner each time they need one, so a long list keeps its paths only where its
    // owner does. Save asks from the copying threads: both must be safe to call from several
    // threads at once.
    using PathOf = std::function<QString(int row)>;
    TargetRules(PathOf sourceOf, PathOf targetOf, TargetPolicy policy = {});

    // Room for this many rows, for an owner that knows how many it will add.
    void Reserve(int rows);
    // Adds the next row, in row order. Its source's state is read now and taken as its state
    // when reduced, unless SetReducedState says otherwise. Returns the row's number.
    int AddRow();
    // The source's state read just before it was reduced (fs::StateOf); a copy replaces its
    // source only while the source is still in that state.
    void SetReducedState(int row, const fs::FileState& state);
    // The window changes the policy after its question; decide again afterwards.
    void SetPolicy(const TargetPolicy& policy);
    const TargetPolicy& Policy() const { return mPolicy; }

    // Decides every row in order (the first of two rows with one target is saved) by what
    // is on disk now. The command line calls it before reducing, the window before saving.
    const std::vector<TargetDecision>& Decide();
    const std::vector<TargetDecision>& Decisions() const { return mDecisions; }
    // The rows whose copies will replace their own sources (the window asks before).
    int OwnSourcesReplaced() const;

    // Saves one row's copy (the finished file `copy`) at its target as decided, checking
    // again what may have changed since: a replaced source must be unchanged, a new name
    // must still be free (taken atomically), a replaced file must not have become another
    // row's source. Rows may be saved from several threads at once, each row once.
    // With takeCopy the copy is the caller's to give up (it may be moved into place).
    SaveOutcome Save(int row, const QString& copy, bool takeCopy = false);

    // Puts every deferred sync on disk. Call once after the last Save and before saying
    // the save is done; returns "" or the system's reason (then nothing is sure on disk).
    QString Finish();

    int RowCount() const { return static_cast<int>(mReducedStates.size()); }
    QString Target(int row) const { return mTargetOf(row); }

private:
    // A file by its device and number, as sorted and searched.
    using IdKey = std::pair<quint64, quint64>;
    static IdKey IdKeyOf(const fs::FileId& id) { return {id.device, id.inode}; }
    // A row by the digest of a name.
    struct RowDigest {
        quint64 digest;
        int row;
        bool operator<(const RowDigest& other) const {
            return digest != other.digest ? digest < other.digest : row < other.row;
        }
    };
    fs::NameCase CaseOf(const QString& folder) const;
    bool IsSource(const fs::FileId& id) const;

    const PathOf mSourceOf;
    const PathOf mTargetOf;
    TargetPolicy mPolicy;
    std::vector<fs::FileState> mReducedStates;  // each row's source when reduced
    std::vector<TargetDecision> mDecisions;
    std::vector<IdKey> mSourceIds;  // every row's source, sorted; filled by Decide
    fs::DeferredSync mDeferred;
};

}  // namespace quenlyte
