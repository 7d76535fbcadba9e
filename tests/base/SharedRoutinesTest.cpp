/*
 * Tests for the shared helpers. They check how paths are classified on a tree of awkward entries
 * and the exact form of the desktop and default output folders. They also check that a busy
 * pointer code holds through hover changes, and how application titles are shortened. The title
 * and the environment variables are process-wide state, so the tests that change them put them
 * back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "base/ApplicationTitle.h"
#include "base/Contact.h"
#include "base/Pointer.h"
#include "base/SharedRoutines.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

using test::AwkwardTree;

TEST(SharedRoutines, PathExistsAndIsFolderPathGivePlainResults) {
    AwkwardTree tree;
    struct Case {
        QString path;
        bool exists, folder;
    };
    // Each row gives the expected PathExists and IsFolderPath results. A trailing slash, a link to
    // a folder and a FIFO count as existing; a broken link and a path below a file do not.
    const Case cases[] = {
        {tree.file, true, false},
        {tree.folder, true, true},
        {tree.folder + QStringLiteral("/"), true, true},
        {QString(), false, false},
        {tree.box.Path(QStringLiteral("missing.wav")), false, false},
        {tree.file + QStringLiteral("/below-a-file"), false, false},
        {tree.brokenLink, false, false},
        {tree.folderLink, true, true},
        {tree.fifo, true, false},
        {tree.badName, false, false},  // does not round-trip: counts as a missing name
    };
    for (const Case& c : cases) {
        // Streaming the path into the expectation names the failing row.
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path.toStdString();
        EXPECT_EQ(IsFolderPath(c.path), c.folder) << c.path.toStdString();
    }
}

TEST(SharedRoutines, DesktopFolderPathEndsInExactlyOneSeparator) {
    const QString desktop = DesktopFolderPath();
    EXPECT_TRUE(desktop.endsWith(QDir::separator()));
    // A doubled separator would mean a separator was appended to a path that already ended in one.
    EXPECT_FALSE(desktop.endsWith(QString(QDir::separator()) + QDir::separator()));
    EXPECT_EQ(desktop, QDir::toNativeSeparators(
                           QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)) +
                           QDir::separator());
    EXPECT_EQ(SpecialFolderPath(5), QString());
}

TEST(SharedRoutines, TheDefaultOutputFolderIsTheDesktopWhenItExistsElseHome) {
    test::Sandbox box;
    const QString home = box.MakeFolder(QStringLiteral("home"));
    // Captures a variable's state when constructed and restores or unsets it in the destructor,
    // even when an assertion ends the test early. The name field is declared first, so it is set
    // before set and value read it.
    struct Restore {
        const char* name;
        bool set = qEnvironmentVariableIsSet(name);
        QByteArray value = qgetenv(name);
        ~Restore() { set ? qputenv(name, value) : qunsetenv(name); }
    } restoreHome{"HOME"}, restoreConfig{"XDG_CONFIG_HOME"};
    qputenv("HOME", QFile::encodeName(home));
    // Points the configuration lookup into the sandbox, so the real account's settings cannot name
    // a desktop folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(box.Path(QStringLiteral("config"))));
    // This call must come before the Desktop folder is made: with no desktop, the result falls
    // back to home plus one separator.
    const QString fresh = DefaultOutputFolder();  // a fresh account: no desktop folder
    box.MakeFolder(QStringLiteral("home/Desktop"));
    const QString withDesktop = DefaultOutputFolder();
    EXPECT_EQ(fresh, home + QDir::separator());
    EXPECT_EQ(withDesktop, home + QStringLiteral("/Desktop/"));
}

TEST(Pointer, HourglassHoldsUntilTheOperationResetsIt) {
    PointerState pointer;
    QList<int> shown;
    pointer.OnChange([&](int code) { shown.append(code); });
    pointer.OverButton();
    EXPECT_EQ(pointer.Code(), 99);
    pointer.OverSurface();
    EXPECT_EQ(pointer.Code(), 0);
    // While busy, the code stays 11 through hover changes, and those changes report nothing. The
    // recorded sequence is therefore 99, 0, 11, then 0 when the default is set.
    pointer.Set(PointerState::kBusy);
    pointer.OverButton();
    pointer.OverSurface();
    EXPECT_EQ(pointer.Code(), 11);
    pointer.Set(PointerState::kDefault);
    EXPECT_EQ(shown, (QList<int>{99, 0, 11, 0}));
}

TEST(ApplicationTitle, DropsWordsUntilAtMostFortyCharacters) {
    struct Case {
        QString name, title;
    };
    // The 50-character name loses Iota (45 left, still over forty) and then Theta (39 left).
    const Case cases[] = {
        {QStringLiteral("Quenlyte"), QStringLiteral("Quenlyte")},  // no word to drop
        {QStringLiteral("Quenlyte Audio Reducer"), QStringLiteral("Quenlyte Audio")},
        {QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota"),  // 50 characters
         QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta Eta")},
        {QStringLiteral("A 345678901234567890123456789012345678901"), QStringLiteral("A")},
    };
    // The title set is the one every box without a caption of its own shows.
    for (const Case& c : cases) {
        EXPECT_EQ(SetApplicationTitle(c.name), c.title) << c.name.toStdString();
        EXPECT_EQ(ApplicationTitle(), c.title) << c.name.toStdString();
    }
    // Puts back the product title, so later tests do not see the last case's title.
    SetApplicationTitle(contact::kProductName);
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Quenlyte"));
}

}  // namespace
}  // namespace quenlyte
