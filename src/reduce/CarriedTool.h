#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// kCarriedFiles: the SoX program and every shared library it loads beyond the C and C++
// runtime, carried inside the program as resources of type "CUSTOM" (":/CUSTOM/101"
// onwards). The build fills them from the installed SoX and lists them in this header.
#include "reduce/CarriedFiles.h"

namespace quenlyte {

class Environment;

// The carried tool written out for this running program, ready to start.
struct PreparedTool {
    // This program's own folder below the temporary folder: the reduced copies go here.
    QString workFolder;
    // The folder that holds the tool's files: the work folder, or this program's own folder
    // below the user's cache folder when programs may not run from the temporary folder.
    QString toolFolder;
    // The program to start, and the environment to start it with: its libraries are found
    // in toolFolder, and it takes no options from the user's environment.
    QString program;
    QProcessEnvironment environment;
};

// Writes the carried tool for this running program into its own work folder below the
// environment's temporary folder (see WorkFolder.h). Where programs may not run from there
// (a noexec mount), the files are deleted again and written into this program's own
// folder below the user's cache folder instead. Files of the same names already present
// are used as they are. Throws PlatformError with a reason a person can read when the
// work folder cannot be had, a file cannot be written, or no folder can run the tool.
PreparedTool PrepareTool(const Environment& environment);

// The same in two steps, for callers that report them apart: workFolder is the result of
// PrepareWorkFolder for the temporary folder; cacheFolder is the user's cache folder ("" for
// none).
PreparedTool PrepareToolIn(const QString& workFolder, const QString& cacheFolder);

// Deletes the tool's files from its folder, in the order of kCarriedFiles; a file that
// cannot be deleted stays, without a report. The work folder and the copies in it stay.
void RemoveTool(const PreparedTool& tool);

// The bytes of resource id of type "CUSTOM". Throws PlatformError 326 when there is none.
QByteArray LoadCustomResource(int id);

// Writes the bytes into a new file at path unless something of that name exists already;
// an existing file is never overwritten or appended to.
// Throws PlatformError when the file cannot be written.
void SaveBytesToFile(const QByteArray& bytes, const QString& path);

}  // namespace quenlyte
