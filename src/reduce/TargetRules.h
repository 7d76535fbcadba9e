#pragma once

#include <QString>
#include <QStringList>
#include <vector>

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

// Where the copy of one source goes.
struct TargetPlan {
    QString shown;        // the source as the user wrote it
    QString source;       // the same made absolute: what SoX reads
    QString target;       // where the copy goes, absolute; "" keeps it in the work folder
    QString targetShown;  // the target written as the source was
    // Why this source is not reduced (it is missing, its copy would replace a source or
    // another copy); empty when it may be.
    QString refusal;
};

// The one set of rules that decides where a run's copies may go, for both programs. The
// window keeps every copy in the work folder until "Save Results"; the command line names
// each copy beside its source or in an output folder and refuses a copy that would replace
// another input, that would replace its own source unless allowed, or that has the same
// name as an earlier copy. Paths are compared by the directory entry they name: their
// folders resolved (links, "..", "."), the name itself not, since a copy replaces a name.
class TargetRules {
public:
    // The window's run: copies stay in the work folder; nothing is refused here.
    static TargetRules InWorkFolder();
    // The command line: copies beside each source, or in outputFolder when it is not empty.
    static TargetRules ToTargets(OutputNaming naming, const QString& outputFolder,
                                 bool replaceOriginals);

    bool KeepsCopiesInWorkFolder() const { return mInWorkFolder; }

    // The plan of every source, in order.
    std::vector<TargetPlan> Plan(const QStringList& sources) const;

private:
    bool mInWorkFolder = true;
    OutputNaming mNaming = OutputNaming::Reduced;
    QString mOutputFolder;
    bool mReplaceOriginals = false;
};

}  // namespace quenlyte
