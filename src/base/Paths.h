#pragma once

#include <QString>

class QObject;

namespace quenlyte {

class IDialogs;

// The text after the last separator of the path, or the whole path when it has none.
QString FileNameFromPath(const QString& path);

// The extension a source's temporary copy is named with (SoX writes the format it names):
// the text after the last "." of the file name, case kept; "" when the name holds no ".".
QString ExtensionOf(const QString& path);

// Deletes a temporary file, forcing the delete of a read-only one. Never reports a failure:
// a file that cannot be deleted stays.
void DeleteTempFile(const QString& path);

// The folder-only picker with the title, opening on start. "" when cancelled.
QString BrowseForFolder(IDialogs& dialogs, QObject* owner, const QString& title,
                        const QString& start);

}  // namespace quenlyte
