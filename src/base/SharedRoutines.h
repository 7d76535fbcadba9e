#pragma once

#include <QString>

namespace quenlyte {

// True when the path names an existing file or folder; False for anything else,
// including an empty text. Never throws.
bool PathExists(const QString& path);

// True when the path exists and is a folder. Never throws.
bool IsFolderPath(const QString& path);

// The path of a special folder by the shell's numbering; only 0, the desktop, is known.
// "" when the folder cannot be found. Never throws.
QString SpecialFolderPath(int folderNumber);

// The desktop folder followed by exactly one separator. Throws PlatformError when the
// desktop folder cannot be found.
QString DesktopFolderPath();

// The folder results are saved into until the user picks one: the desktop folder when it
// exists, otherwise the home folder (a fresh account often has no desktop folder); followed
// by exactly one separator.
QString DefaultOutputFolder();

}  // namespace quenlyte
