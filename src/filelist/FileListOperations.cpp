/*
 * Carries out the file list's button operations on FileListModel: removing the selected entry and
 * clearing are both refused while the pointer is busy, and removal is also refused while the list
 * is locked. ListContainsText is an exact-text lookup. CollapseDoubleBackslashes tidies doubled
 * separators, choosing the leading-run rule for this platform.
 */
#include "filelist/FileListOperations.h"

#include "base/ErrorTrap.h"
#include "base/Pointer.h"
#include "filelist/FileListModel.h"
#include "platform/FileSystem.h"

namespace quenlyte {

bool RemoveSelectedEntry(FileListModel& list, const PointerState& pointer, int selectedRow) {
    if (pointer.IsBusy() || list.Locked()) return false;
    if (list.Count() == 0) return false;
    if (selectedRow < 0 || selectedRow >= list.Count()) return false;
    list.RemoveAt(selectedRow);
    return true;
}

void ClearList(IDialogs& dialogs, FileListModel& list, const PointerState& pointer) {
    ErrorTrap trap(dialogs, Form1Location() + QStringLiteral("PushButton7_Click "));
    if (pointer.IsBusy()) return;
    trap.Step(100, [&] { list.Clear(); });
}

bool ListContainsText(const FileListModel& list, const QString& text) {
    return list.Texts().contains(text, Qt::CaseSensitive);
}

namespace {
// One pass over non-overlapping pairs: each pair of separators becomes one.
QString CollapsePairs(QStringView text, QChar separator) {
    // The output is never longer than the input, so it is sized to the input and cut back at the
    // end.
    QString tidy(text.size(), Qt::Uninitialized);
    QChar* out = tidy.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        *out++ = text[i];
        // The pair's second separator is skipped, so with "/" as the separator "a///b" gives
        // "a//b".
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) ++i;
    }
    tidy.truncate(out - tidy.constData());
    return tidy;
}
}  // namespace

QString CollapseDoubleBackslashes(const QString& path, QChar separator, LeadingSeparators rule) {
    const bool leading = path.startsWith(separator);
    // Most paths have nothing to tidy.
    const QChar pair[] = {separator, separator};
    // A single leading separator under rule Two must still go on, so that it becomes the
    // two-separator prefix.
    if ((!leading || rule == LeadingSeparators::One) && !path.contains(QStringView(pair, 2))) {
        return path;
    }
    if (!leading) return CollapsePairs(path, separator);
    qsizetype rest = 1;
    while (rest < path.size() && path[rest] == separator) ++rest;
    // With rule Two, "////srv//x" gives rest 4 and prefix "//", so the result is "//srv/x".
    const QString prefix(rule == LeadingSeparators::Two ? 2 : 1, separator);
    return prefix + CollapsePairs(QStringView(path).mid(rest), separator);
}

QString CollapseDoubleBackslashes(const QString& path) {
#ifdef Q_OS_WIN
    constexpr LeadingSeparators kRule = LeadingSeparators::Two;
#else
    constexpr LeadingSeparators kRule = LeadingSeparators::One;
#endif
    return CollapseDoubleBackslashes(path, fs::Separator(), kRule);
}

}  // namespace quenlyte
