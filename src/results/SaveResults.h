#pragma once

#include <QString>
#include <QStringList>
#include <functional>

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
    virtual OutputNaming Naming() const = 0;
    // The target folder exactly as typed (not trimmed).
    virtual QString TargetFolderText() const = 0;
    // True once the user left the results window during the save: the save stops after the
    // file it is on and shows nothing more.
    virtual bool SaveStopped() const = 0;
};

// "Save Results": copies the temporary output of every reduced row into the target folder
// under its output name, replacing a file of that name (a failed copy leaves it as it was),
// then shows "Done.". Rows that failed to reduce have no copy and are passed over. A target
// that is a symbolic link is replaced by the copy; the file it pointed to is left alone.
// Each failure (a target that cannot be written) is reported once through the error trap
// and the save goes on with the next file. A target folder
// that does not exist, or is empty or a file, gets "Folder does not exist. Please select
// another folder." and nothing is copied.
void SaveResults(const ISaveSource& source, IDialogs& dialogs);

// "...": opens the folder picker on the folder picked last (LastFolderDot), stores the pick
// there and hands setFolderText the pick with one trailing separator. Cancelling changes
// nothing.
void PickOutputFolder(Services& services, QObject* owner,
                      const std::function<void(const QString&)>& setFolderText);

}  // namespace quenlyte
