#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace quenlyte {

class IDialogs;
struct Services;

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
    virtual OutputNaming Naming() const = 0;
    // The target folder exactly as typed (not trimmed).
    virtual QString TargetFolderText() const = 0;
    // True once the user left the results window during the save: the save stops after the
    // file it is on and shows nothing more.
    virtual bool SaveStopped() const = 0;
};

// "Save Results": copies every temporary output into the target folder under its output
// name, replacing a file of that name (a failed copy leaves it as it was), then shows
// "Done.". A target that is a symbolic link is replaced by the copy; the file it pointed to
// is left alone. Each failure (a row without output, a target that cannot be written) is reported
// once through the error trap and the save goes on with the next file. A target folder
// that does not exist, or is empty or a file, gets "Folder does not exist. Please select
// another folder." and nothing is copied.
void SaveResults(const ISaveSource& source, IDialogs& dialogs);

// "...": opens the folder picker on the folder picked last (LastFolderDot), stores the pick
// there and hands setFolderText the pick with one trailing separator. Cancelling changes
// nothing.
void PickOutputFolder(Services& services, QObject* owner,
                      const std::function<void(const QString&)>& setFolderText);

}  // namespace quenlyte
