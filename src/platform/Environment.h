#pragma once

#include <QString>

namespace quenlyte {

// Where the program finds its folders: the temporary folder, the user's cache folder, the
// folder that holds the program file, and the user's desktop. main() builds the real one;
// tests point the program, temporary and cache folders at folders of their own.
class Environment {
public:
    // The real environment of this process.
    static Environment FromSystem();

    Environment(QString programFolder, QString tempFolder, QString cacheFolder = QString())
        : mProgramFolder(std::move(programFolder)),
          mTempFolder(std::move(tempFolder)),
          mCacheFolder(std::move(cacheFolder)) {}

    // The folder that holds the program file, without a trailing separator.
    const QString& ProgramFolder() const { return mProgramFolder; }
    // TEMP when set, else the system's temporary location; no trailing separator.
    const QString& TempFolder() const { return mTempFolder; }
    // The user's cache folder (XDG_CACHE_HOME, else ~/.cache); "" when there is none.
    // It may not exist yet.
    const QString& CacheFolder() const { return mCacheFolder; }

    // A file or folder beside the program: the program folder, a separator, the relative path.
    // For an installed program (in <prefix>/bin, with <prefix>/share/quenlyte present) the
    // data folder <prefix>/share/quenlyte stands in for the program folder.
    QString InProgramFolder(const QString& relative) const;

    void SetProgramFolder(const QString& folder) { mProgramFolder = folder; }
    void SetTempFolder(const QString& folder) { mTempFolder = folder; }
    void SetCacheFolder(const QString& folder) { mCacheFolder = folder; }

private:
    QString mProgramFolder;
    QString mTempFolder;
    QString mCacheFolder;
};

// TEMP when set and not empty, else the system's temporary location.
QString SystemTempFolder();

// The user's cache folder from the toolkit's standard locations (XDG_CACHE_HOME, else
// ~/.cache on Linux), or "" when there is none.
QString UserCacheFolder();

// The user's desktop folder from the toolkit's standard locations, or "" when there is none.
QString DesktopLocation();

}  // namespace quenlyte
