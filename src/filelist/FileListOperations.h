#pragma once

#include <QChar>
#include <QString>

namespace quenlyte {

class FileListModel;
class IDialogs;
class PointerState;

// Removes the entry at selectedRow (0-based; negative when nothing is selected). Refused,
// silently, while the window shows the hourglass, on an empty list and without a
// selection. Returns true when an entry was removed.
bool RemoveSelectedEntry(FileListModel& list, const PointerState& pointer, int selectedRow);

// "Clear List": removes every entry unless the window shows the hourglass. Failures are
// reported through the error trap.
void ClearList(IDialogs& dialogs, FileListModel& list, const PointerState& pointer);

// True when some entry's text equals text exactly (case-sensitive).
bool ListContainsText(const FileListModel& list, const QString& text);

// What a leading run of separators becomes: two on Windows (the UNC prefix), one on Linux.
enum class LeadingSeparators { Two, One };

// Tidies doubled separators. Without a leading separator, every pair of separators becomes
// one in a single left-to-right pass (so three become two and four become two). With one,
// the whole leading run becomes the rule's prefix and the rest is tidied the same way.
QString CollapseDoubleBackslashes(const QString& path, QChar separator, LeadingSeparators rule);

// The same with this platform's separator and rule.
QString CollapseDoubleBackslashes(const QString& path);

}  // namespace quenlyte
