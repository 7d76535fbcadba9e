#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Pointer.h"
#include "base/SharedRoutines.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// A folder with one of every awkward kind of path.
struct AwkwardTree {
    test::Sandbox box;
    QString file = box.MakeFile(QStringLiteral("a.wav"));
    QString folder = box.MakeFolder(QStringLiteral("sub"));
    QString dotFile = box.MakeFile(QStringLiteral(".hidden.wav"));
    QString dotFolder = box.MakeFolder(QStringLiteral(".cache"));
    QString brokenLink = box.Path(QStringLiteral("broken"));
    QString folderLink = box.Path(QStringLiteral("link-to-sub"));
    QString fifo = box.Path(QStringLiteral("pipe.wav"));
    QString badName;  // a name that is not valid UTF-8
    AwkwardTree() {
        ::symlink("/nonexistent/target", QFile::encodeName(brokenLink).constData());
        ::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(folderLink).constData());
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        const QByteArray raw = QFile::encodeName(box.Root()) + "/bad\xff\xfe.wav";
        QFile f(QFile::decodeName(raw));
        FILE* handle = std::fopen(raw.constData(), "w");
        if (handle) std::fclose(handle);
        badName = QFile::decodeName(raw);
    }
};

TEST(SharedRoutines, PathExistsAndIsFolderPathGivePlainResults) {
    AwkwardTree tree;
    struct Case {
        QString path;
        bool exists, folder;
    };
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
        EXPECT_EQ(PathExists(c.path), c.exists) << c.path.toStdString();
        EXPECT_EQ(IsFolderPath(c.path), c.folder) << c.path.toStdString();
    }
}

TEST(SharedRoutines, AttributesFollowTheClassicBits) {
    AwkwardTree tree;
    const QString readOnly = tree.box.MakeFile(QStringLiteral(".ro.wav"));
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    struct Case {
        QString path;
        int bits;
    };
    const Case cases[] = {
        {tree.file, 32},       {tree.folder, 16},       {tree.dotFile, 34},
        {tree.dotFolder, 22},  {tree.folderLink, 1046}, {readOnly, 35},
        {tree.brokenLink, 1024},
    };
    for (const Case& c : cases) EXPECT_EQ(fs::Attributes(c.path), c.bits) << c.path.toStdString();
    EXPECT_THROW(fs::Attributes(QString()), PlatformError);
    EXPECT_THROW(fs::Attributes(tree.box.Path(QStringLiteral("missing"))), PlatformError);
}

TEST(SharedRoutines, FolderListingAndOpenTestsNeverHang) {
    AwkwardTree tree;
    const QStringList files = fs::ListFolder(tree.box.Root(), fs::EntryKind::Files);
    const QStringList folders = fs::ListFolder(tree.box.Root(), fs::EntryKind::Folders);
    EXPECT_TRUE(files.contains(QStringLiteral("a.wav")));
    EXPECT_TRUE(files.contains(QStringLiteral("pipe.wav")));
    EXPECT_TRUE(files.contains(QStringLiteral("broken")));
    EXPECT_EQ(folders.size(), 3);  // sub, .cache and the link to sub
    EXPECT_TRUE(folders.contains(QStringLiteral("link-to-sub")));

    EXPECT_TRUE(fs::CanOpenExisting(tree.file));
    EXPECT_TRUE(fs::CanOpenExisting(tree.fifo));  // opened without blocking
    EXPECT_FALSE(fs::CanOpenExisting(tree.folder));
    EXPECT_FALSE(fs::CanOpenExisting(tree.brokenLink));
    EXPECT_FALSE(fs::CanOpenExisting(tree.badName));
    EXPECT_FALSE(fs::CanOpenExisting(QString()));

    for (const QString& notAFolder : {tree.file, tree.box.Path(QStringLiteral("missing")), QString()}) {
        try {
            fs::ListFolder(notAFolder, fs::EntryKind::Files);
            ADD_FAILURE() << "listed " << notAFolder.toStdString();
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), errors::kPathNotFound);
        }
    }
}

TEST(SharedRoutines, CopyReplacingKeepsTheTargetWhenTheCopyFails) {
    test::Sandbox box;
    const QString source = box.MakeFile(QStringLiteral("new.wav"), "new content");
    const QString target = box.MakeFile(QStringLiteral("out/old.wav"), "old content");
    fs::CopyReplacing(source, target);
    QFile replaced(target);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), QByteArray("new content"));

    const QString kept = box.MakeFile(QStringLiteral("out/kept.wav"), "keep me");
    EXPECT_THROW(fs::CopyReplacing(box.Path(QStringLiteral("missing.wav")), kept), PlatformError);
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("keep me"));
    EXPECT_EQ(QDir(box.Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(SharedRoutines, DesktopFolderPathEndsInExactlyOneSeparator) {
    const QString desktop = DesktopFolderPath();
    EXPECT_TRUE(desktop.endsWith(QDir::separator()));
    EXPECT_FALSE(desktop.endsWith(QString(QDir::separator()) + QDir::separator()));
    EXPECT_EQ(desktop, QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)) +
                           QDir::separator());
    EXPECT_EQ(SpecialFolderPath(5), QString());
}

TEST(Pointer, HourglassHoldsUntilTheOperationResetsIt) {
    PointerState pointer;
    QList<int> shown;
    pointer.OnChange([&](int code) { shown.append(code); });
    pointer.OverButton();
    EXPECT_EQ(pointer.Code(), 99);
    pointer.OverSurface();
    EXPECT_EQ(pointer.Code(), 0);
    pointer.Set(PointerState::kBusy);
    pointer.OverButton();
    pointer.OverSurface();
    EXPECT_EQ(pointer.Code(), 11);
    pointer.Set(PointerState::kDefault);
    EXPECT_EQ(shown, (QList<int>{99, 0, 11, 0}));
}

}  // namespace
}  // namespace quenlyte

#include "base/ApplicationTitle.h"

namespace quenlyte {
namespace {

TEST(ApplicationTitle, DropsWordsUntilAtMostFortyCharacters) {
    struct Case {
        QString name, title;
    };
    const Case cases[] = {
        {QStringLiteral("Quenlyte"), QStringLiteral("Quenlyte")},  // no word to drop
        {QStringLiteral("Quenlyte Audio Reducer"), QStringLiteral("Quenlyte Audio")},
        {QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota"),  // 50 characters
         QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta Eta")},
        {QStringLiteral("A 345678901234567890123456789012345678901"), QStringLiteral("A")},
    };
    for (const Case& c : cases) EXPECT_EQ(SetApplicationTitle(c.name), c.title) << c.name.toStdString();
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Quenlyte"));
}

}  // namespace
}  // namespace quenlyte
