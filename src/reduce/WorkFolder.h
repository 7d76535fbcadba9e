#pragma once

#include <QString>

namespace quenlyte {

// The folders where the program writes the carried tool and the reduced copies.
//
// On Linux, below a base folder (the temporary folder, or the user's cache folder) lies a
// private folder "quenlyte-<uid>", created with mode 0700 and refused when it is a symbolic
// link, not a folder, not owned by this user, or open to group or others, so nobody else can
// place a program there that the run would start. Inside it every running program has its
// own folder, locked while the program runs: two programs never share or delete each
// other's files, and the folder of a program that ended without cleaning up (a crash,
// kill -9) is recognised by its free lock and removed. On Windows the temporary folder is
// the user's own and is used as it is.

// The private folder "quenlyte-<uid>" inside base, created when missing. Throws
// PlatformError when it cannot be created or is refused (see above).
QString PreparePrivateFolder(const QString& base);

// This running program's own folder inside the private folder below base. The first call
// for a base removes the folders that ended programs left there and creates this program's
// folder; later calls give the same folder (a new one if it has vanished meanwhile). The
// folder is removed with all its content when the program ends. Throws PlatformError as
// PreparePrivateFolder does, or when the folder cannot be created.
QString PrepareWorkFolder(const QString& base);

// Removes the folders that programs no longer running left in the private folder below
// base; the folder of a living program is never touched, and nothing else in the private
// folder is. Does nothing when there is no private folder; never throws.
void RemoveLeftoverWorkFolders(const QString& base);

}  // namespace quenlyte
