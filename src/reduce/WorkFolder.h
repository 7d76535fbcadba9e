#pragma once

#include <QString>

namespace quenlyte {

// The folder where a run writes the carried tool and the reduced copies. On Linux it is a
// private folder "quenlyte-<uid>" inside the temporary folder, created with mode 0700, so
// nobody else can place a program there that the run would start. On Windows the
// temporary folder is the user's own and is used as it is.
//
// Returns the folder's path. Throws PlatformError when it cannot be created, or when it is
// a symbolic link, not a folder, not owned by this user, or open to group or others.
QString PrepareWorkFolder(const QString& tempFolder);

}  // namespace quenlyte
