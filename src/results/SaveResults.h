#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/Events.h"
#include "platform/FileIdentity.h"
#include "reduce/TargetRules.h"

class QObject;

namespace quenlyte {

class IDialogs;
struct Services;

// What a save reads from the results window. It is read afresh for every file, because the
// save pumps events between files and the user may change the choice or the folder meanwhile.
class ISaveSource {
public:
    virtual ~ISaveSource() = default;
    // The source path of every result row, in row order (not the main list, which may have
    // changed since the run).
    virtual QStringList SourcePaths() const = 0;
    // The temporary output of each source, aligned with SourcePaths by position.
    virtual QStringList TempOutputPaths() const = 0;
    // Whether the row's file was reduced (with or without a warning), so it has a copy.
    virtual bool HasCopy(int row) const = 0;
    // The row's source as it was when it was reduced: its copy replaces it only while the
    // source is still so. A state that does not exist means "as it is now".
    virtual fs::FileState ReducedState(int row) const = 0;
    virtual OutputNaming Naming() const = 0;
    // The target folder exactly as typed (not trimmed).
    virtual QString TargetFolderText() const = 0;
    // True once the user left the results window during the save: the save stops after the
    // file it is on and shows nothing more.
    virtual bool SaveStopped() const = 0;
};

// "Save Results": saves the temporary output of every reduced row into the target folder
// under its output name, by the target rules: of two rows with one name only the first is
// saved; a copy never replaces another row's source; a file there that is no input is
// replaced whole (a link: the link), keeping who may use it; a row's own source only after
// one Yes/No question ("No" saves nothing) and only while it is unchanged since it was
// reduced; new names are taken atomically and everything is on disk before the end. Rows
// that failed to reduce have no copy and are passed over. A save where every copy was saved
// ends with "Done."; otherwise one box: "Saved N of M files." and a line per file not saved
// (at most 20, then "and K more"). A folder that disappears stops the save at the first file
// that finds it gone. A target folder that does not exist, or is empty or a file, gets
// "Folder does not exist. Please select another folder." and nothing is copied.
// pump runs between files (the window's events, so "< Back" can stop the save).
void SaveResults(const ISaveSource& source, IDialogs& dialogs, const EventPump& pump = {});

// "...": opens the folder picker on the folder picked last (LastFolderDot), stores the pick
// there and hands setFolderText the pick with one trailing separator. Cancelling changes
// nothing.
void PickOutputFolder(Services& services, QObject* owner,
                      const std::function<void(const QString&)>& setFolderText);

}  // namespace quenlyte
