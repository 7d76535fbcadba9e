/*
 * Tests the free functions that edit or search a FileListModel: removing one entry, clearing the
 * list, exact text lookup and collapsing doubled separators. Removal and clearing also take a
 * PointerState, and the cases show that only the busy pointer blocks them, while the default and
 * custom pointers allow them. Each list is filled by appending paths in order, so row numbers
 * match the order of the given paths. Clearing is checked against FakeDialogs to prove it raises
 * no message box.
 */
#include <gtest/gtest.h>

#include "base/Pointer.h"
#include "filelist/FileListModel.h"
#include "filelist/FileListOperations.h"
#include "support/Fakes.h"

namespace quenlyte {
namespace {

QStringList Entries(const FileListModel& list) { return list.Texts(); }

// Appends each path in turn and keeps duplicates, so a row's index equals its position in paths.
void Fill(FileListModel& list, const QStringList& paths) {
    for (const QString& path : paths) list.Append(path);
}

// Rows 0 and 2 hold the same text, so a removal can be checked to go by row and not by matching
// text.
const QStringList kThree = {QStringLiteral("/m/a.wav"), QStringLiteral("/m/b.wav"),
                            QStringLiteral("/m/a.wav")};

TEST(FileListOperations, RemoveSelectedEntryOnlyWhenIdleWithASelection) {
    struct Case {
        const char* what;
        QStringList entries;
        int pointer;
        int selectedRow;
        QStringList expected;
    };
    // kCustom counts as idle, and only kBusy refuses. A row of -1, or one at or past Count() (3
    // here, or 0 on an empty list), leaves the list as it was.
    const Case cases[] = {
        {"middle entry",
         kThree,
         PointerState::kDefault,
         1,
         {QStringLiteral("/m/a.wav"), QStringLiteral("/m/a.wav")}},
        {"a duplicate goes by position",
         kThree,
         PointerState::kCustom,
         2,
         {QStringLiteral("/m/a.wav"), QStringLiteral("/m/b.wav")}},
        {"hourglass", kThree, PointerState::kBusy, 1, kThree},
        {"no selection", kThree, PointerState::kDefault, -1, kThree},
        {"selection past the end", kThree, PointerState::kDefault, 3, kThree},
        {"empty list", {}, PointerState::kDefault, 0, {}},
    };
    for (const Case& c : cases) {
        FileListModel list;
        Fill(list, c.entries);
        PointerState pointer;
        pointer.Set(c.pointer);
        // The expected return is true exactly when the list changed. For example, "middle entry"
        // turns kThree into {a, a}, which differs from kThree, so it returns true; "hourglass"
        // leaves kThree and returns false.
        EXPECT_EQ(RemoveSelectedEntry(list, pointer, c.selectedRow), c.entries != c.expected)
            << c.what;
        EXPECT_EQ(Entries(list), c.expected) << c.what;
    }
}

// A refusal under the hourglass is not remembered: the same call succeeds once the pointer is back
// to default.
TEST(FileListOperations, RemoveWorksAgainOnceTheHourglassIsGone) {
    FileListModel list;
    Fill(list, kThree);
    PointerState pointer;
    pointer.Set(PointerState::kBusy);
    EXPECT_FALSE(RemoveSelectedEntry(list, pointer, 0));
    pointer.Set(PointerState::kDefault);
    EXPECT_TRUE(RemoveSelectedEntry(list, pointer, 0));
    EXPECT_EQ(list.Count(), 2);
}

// A refused clear, a real clear and a clear of an empty list all pass without any box.
TEST(FileListOperations, ClearListIsRefusedWhileBusyAndReportsNothing) {
    test::FakeDialogs dialogs;
    FileListModel list;
    Fill(list, kThree);
    PointerState pointer;
    pointer.Set(PointerState::kBusy);
    ClearList(dialogs, list, pointer);
    EXPECT_EQ(Entries(list), kThree);
    pointer.Set(PointerState::kDefault);
    ClearList(dialogs, list, pointer);
    EXPECT_EQ(list.Count(), 0);
    ClearList(dialogs, list, pointer);  // an empty list stays empty
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// The match is whole-string and case-sensitive: a case change, a trailing space or a prefix all
// miss, and an empty list never matches.
TEST(FileListOperations, ListContainsTextIsExactAndCaseSensitive) {
    FileListModel list;
    EXPECT_FALSE(ListContainsText(list, QString()));
    Fill(list, {QStringLiteral("C:\\a.wav"), QStringLiteral("/m/b.wav")});
    EXPECT_TRUE(ListContainsText(list, QStringLiteral("C:\\a.wav")));
    EXPECT_TRUE(ListContainsText(list, QStringLiteral("/m/b.wav")));
    EXPECT_FALSE(ListContainsText(list, QStringLiteral("C:\\A.wav")));
    EXPECT_FALSE(ListContainsText(list, QStringLiteral("/m/b.wav ")));
    EXPECT_FALSE(ListContainsText(list, QStringLiteral("/m/b")));
}

TEST(FileListOperations, CollapseDoubleBackslashesFollowsEachPlatformsRule) {
    struct Case {
        QString path;
        QChar separator;
        LeadingSeparators rule;
        QString expected;
    };
    const QChar back = QLatin1Char('\\');
    const QChar slash = QLatin1Char('/');
    const auto two = LeadingSeparators::Two;
    const auto one = LeadingSeparators::One;
    // The cases show the rule. Inside the path, each non-overlapping pair of the given separator
    // becomes one, so three in a row become two and four become two. A leading run of any length,
    // even a single one, becomes exactly the count that rule names. Any other character, such as
    // '/' under '\', is left alone.
    const Case cases[] = {
        // Windows: backslashes, a leading run becomes the two of a UNC prefix.
        {QStringLiteral("C:\\\\Music\\\\a.wav"), back, two, QStringLiteral("C:\\Music\\a.wav")},
        {QStringLiteral("\\\\\\srv\\\\share\\a.wav"), back, two,
         QStringLiteral("\\\\srv\\share\\a.wav")},
        {QStringLiteral("\\srv\\a.wav"), back, two, QStringLiteral("\\\\srv\\a.wav")},
        {QStringLiteral("C:\\\\a.wav"), back, two, QStringLiteral("C:\\a.wav")},
        {QStringLiteral("C:\\Music\\a.wav"), back, two, QStringLiteral("C:\\Music\\a.wav")},
        {QStringLiteral("C:\\a\\\\\\b"), back, two, QStringLiteral("C:\\a\\\\b")},    // three: two
        {QStringLiteral("C:\\a\\\\\\\\b"), back, two, QStringLiteral("C:\\a\\\\b")},  // four: two
        {QStringLiteral("\\\\\\\\"), back, two, QStringLiteral("\\\\")},
        {QStringLiteral("C:/x//a.wav"), back, two,
         QStringLiteral("C:/x//a.wav")},  // not its separator
        // Linux: slashes, a leading run becomes one.
        {QStringLiteral("//a.wav"), slash, one, QStringLiteral("/a.wav")},
        {QStringLiteral("///srv//share/a.wav"), slash, one, QStringLiteral("/srv/share/a.wav")},
        {QStringLiteral("/home/x/a.wav"), slash, one, QStringLiteral("/home/x/a.wav")},
        {QStringLiteral("/home//x///a.wav"), slash, one, QStringLiteral("/home/x//a.wav")},
        {QStringLiteral("music//a.wav"), slash, one, QStringLiteral("music/a.wav")},
        {QStringLiteral("/"), slash, one, QStringLiteral("/")},
        {QString(), slash, one, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CollapseDoubleBackslashes(c.path, c.separator, c.rule), c.expected)
            << c.path.toStdString();
    }
#ifndef Q_OS_WIN
    // Without a separator or a rule, the call on non-Windows builds behaves as '/' with
    // LeadingSeparators::One.
    EXPECT_EQ(CollapseDoubleBackslashes(QStringLiteral("//tmp//a.wav")),
              QStringLiteral("/tmp/a.wav"));
#endif
}

}  // namespace
}  // namespace quenlyte
