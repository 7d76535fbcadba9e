#pragma once

#include <QString>

namespace quenlyte {

// Where the program finds its folders: the temporary folder, the folder that holds the
// program file, and the user's desktop. main() builds the real one; tests point the
// program folder and the temporary folder at folders of their own.
class Environment {
public:
    // The real environment of this process.
    static Environment FromSystem();

    Environment(QString programFolder, QString tempFolder)
        : mProgramFolder(std::move(programFolder)), mTempFolder(std::move(tempFolder)) {}

    // The folder that holds the program file, without a trailing separator.
    const QString& ProgramFolder() const { return mProgramFolder; }
    // TEMP when set, else the system's temporary location; no trailing separator.
    const QString& TempFolder() const { return mTempFolder; }

    // A file or folder beside the program: the program folder, a separator, the relative path.
    // For an installed program (in <prefix>/bin, with <prefix>/share/quenlyte present) the
    // data folder <prefix>/share/quenlyte stands in for the program folder.
    QString InProgramFolder(const QString& relative) const;

    void SetProgramFolder(const QString& folder) { mProgramFolder = folder; }
    void SetTempFolder(const QString& folder) { mTempFolder = folder; }

private:
    QString mProgramFolder;
    QString mTempFolder;
};

// TEMP when set and not empty, else the system's temporary location.
QString SystemTempFolder();

// The user's desktop folder from the toolkit's standard locations, or "" when there is none.
QString DesktopLocation();

}  // namespace quenlyte
