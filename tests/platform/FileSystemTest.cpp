/*
 * Tests the fs helpers that read attributes, list folders, test whether an existing file can be
 * opened, and copy or move a file onto a target. Most tests use test::AwkwardTree, a sandbox with
 * a file, a folder, dot-named entries, links, a broken link, a fifo and badName, so that each
 * helper meets every kind of entry. Failures are expected as PlatformError, whose Number is
 * compared with the codes in errors.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

using test::AwkwardTree;

TEST(FileSystem, AttributesFollowTheClassicBits) {
    AwkwardTree tree;
    const QString readOnly = tree.box.MakeFile(QStringLiteral(".ro.wav"));
    // Only the owner's read permission is left, so this file's number must differ from that of the
    // writable dot file.
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    struct Case {
        QString path;
        int bits;
    };
    // Each case pairs an entry with the whole attribute number expected for it; the variants of a
    // kind (dot name, read-only, link, broken link) each expect a different number, so every bit
    // is checked.
    const Case cases[] = {
        {tree.file, 32},         {tree.folder, 16}, {tree.dotFile, 34},      {tree.dotFolder, 22},
        {tree.folderLink, 1046}, {readOnly, 35},    {tree.brokenLink, 1024},
    };
    for (const Case& c : cases) EXPECT_EQ(fs::Attributes(c.path), c.bits) << c.path.toStdString();
    // An empty path and a missing path throw instead of returning a number.
    EXPECT_THROW(fs::Attributes(QString()), PlatformError);
    EXPECT_THROW(fs::Attributes(tree.box.Path(QStringLiteral("missing"))), PlatformError);
}

TEST(FileSystem, FolderListingAndOpenTestsNeverHang) {
    AwkwardTree tree;
    const QStringList files = fs::ListFolder(tree.box.Root(), fs::EntryKind::Files);
    const QStringList folders = fs::ListFolder(tree.box.Root(), fs::EntryKind::Folders);
    EXPECT_TRUE(files.contains(QStringLiteral("a.wav")));
    // The fifo and the broken link count as files in this listing, as neither is a folder.
    EXPECT_TRUE(files.contains(QStringLiteral("pipe.wav")));
    EXPECT_TRUE(files.contains(QStringLiteral("broken")));
    EXPECT_EQ(folders.size(), 3);  // sub, .cache and the link to sub
    EXPECT_TRUE(folders.contains(QStringLiteral("link-to-sub")));

    EXPECT_TRUE(fs::CanOpenExisting(tree.file));
    EXPECT_TRUE(fs::CanOpenExisting(tree.fifo));  // opened without blocking
    // A folder, a broken link, badName and an empty path all give false rather than throwing.
    EXPECT_FALSE(fs::CanOpenExisting(tree.folder));
    EXPECT_FALSE(fs::CanOpenExisting(tree.brokenLink));
    EXPECT_FALSE(fs::CanOpenExisting(tree.badName));
    EXPECT_FALSE(fs::CanOpenExisting(QString()));

    // A file, a missing path and an empty path must each throw PlatformError with kPathNotFound;
    // reaching ADD_FAILURE means nothing was thrown.
    for (const QString& notAFolder :
         {tree.file, tree.box.Path(QStringLiteral("missing")), QString()}) {
        try {
            fs::ListFolder(notAFolder, fs::EntryKind::Files);
            ADD_FAILURE() << "listed " << notAFolder.toStdString();
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.Number(), errors::kPathNotFound);
        }
    }
}

// One reading gives every kind apart, names decoded as the toolkit does; the files of
// ListFolder are the regular ones and the others together.
TEST(FileSystem, OneReadingSortsEntriesByKind) {
    AwkwardTree tree;
    // A non-ASCII name checks that listed names come back as QFileInfo decodes them.
    const QString accented = tree.box.MakeFile(QStringLiteral("\u00e9t\u00e9.wav"));
    ::symlink(QFile::encodeName(tree.file).constData(),
              QFile::encodeName(tree.box.Path(QStringLiteral("link-to-a.wav"))).constData());
    // Sorts both sides, since the order of a listing is not fixed.
    auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    const fs::FolderEntries entries = fs::ListFolderEntries(tree.box.Root());
    // A link to a file counts as a file, while the fifo and the broken link land in others below.
    EXPECT_EQ(sorted(entries.files),
              sorted({QStringLiteral("a.wav"), QStringLiteral(".hidden.wav"),
                      QStringLiteral("link-to-a.wav"), QFileInfo(accented).fileName(),
                      QFileInfo(tree.badName).fileName()}));
    EXPECT_EQ(sorted(entries.others),
              sorted({QStringLiteral("pipe.wav"), QStringLiteral("broken")}));
    EXPECT_EQ(sorted(entries.folders), sorted({QStringLiteral("sub"), QStringLiteral(".cache"),
                                               QStringLiteral("link-to-sub")}));
    // ListFolder's files are exactly the regular files plus the others from the one reading.
    EXPECT_EQ(sorted(fs::ListFolder(tree.box.Root(), fs::EntryKind::Files)),
              sorted(entries.files + entries.others));
}

TEST(FileSystem, CopyReplacingKeepsTheTargetWhenTheCopyFails) {
    test::Sandbox box;
    const QString source = box.MakeFile(QStringLiteral("new.wav"), "new content");
    const QString target = box.MakeFile(QStringLiteral("out/old.wav"), "old content");
    // The first call replaces an existing target with the source's content.
    fs::CopyReplacing(source, target);
    QFile replaced(target);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), QByteArray("new content"));

    const QString kept = box.MakeFile(QStringLiteral("out/kept.wav"), "keep me");
    // A missing source throws, and the target it would have replaced keeps its content.
    EXPECT_THROW(fs::CopyReplacing(box.Path(QStringLiteral("missing.wav")), kept), PlatformError);
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("keep me"));
    // Only old.wav and kept.wav remain, so neither call left a temporary file behind.
    EXPECT_EQ(QDir(box.Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(),
              2);
}

}  // namespace
}  // namespace quenlyte

namespace quenlyte {
namespace {

// A free name gets the file itself; a taken name (a file, a link, even a broken one) is never
// replaced and nothing moves.
TEST(FileSystem, MoveToFreeNameMovesOnlyToAFreeName) {
    test::Sandbox box;
    const QString kept = box.MakeFile(QStringLiteral("kept.wav"), "original");
    const QString brokenLink = box.Path(QStringLiteral("broken.wav"));
    ::symlink("/nonexistent/target", QFile::encodeName(brokenLink).constData());
    const QString link = box.Path(QStringLiteral("link.wav"));
    ::symlink(QFile::encodeName(kept).constData(), QFile::encodeName(link).constData());
    // Each pass makes the copy again at the same path; a wrongly successful move would otherwise
    // leave later passes nothing to move.
    for (const QString& taken : {kept, brokenLink, link}) {
        const QString source = box.MakeFile(QStringLiteral("work/copy.wav"), "the copy");
        EXPECT_FALSE(fs::MoveToFreeName(source, taken)) << taken.toStdString();
        EXPECT_EQ(test::ReadBytes(source), QByteArray("the copy"));
    }
    EXPECT_EQ(test::ReadBytes(kept), QByteArray("original"));

    // work/copy.wav still exists from the last pass, since no move succeeded.
    const QString source = box.Path(QStringLiteral("work/copy.wav"));
    const QString target = box.Path(QStringLiteral("new.wav"));
    EXPECT_TRUE(fs::MoveToFreeName(source, target));
    EXPECT_EQ(test::ReadBytes(target), QByteArray("the copy"));
    EXPECT_FALSE(QFileInfo::exists(source));
}

}  // namespace
}  // namespace quenlyte

namespace quenlyte {
namespace {

// A failed replace leaves a link at the target as it was (it is neither deleted nor
// written through); a finished one replaces the link itself.
TEST(FileSystem, CopyReplacingKeepsALinkAtTheTargetWhenTheCopyFails) {
    test::Sandbox box;
    const QString original = box.MakeFile(QStringLiteral("in/take.wav"), "the original");
    const QString link = box.Path(QStringLiteral("out/take.wav"));
    box.MakeFolder(QStringLiteral("out"));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(original).constData(), QFile::encodeName(link).constData()), 0);
    const QString copy = box.MakeFile(QStringLiteral("work/copy.wav"), QByteArray(4096, 'c'));
    {
        // Within this block the limit is far below the copy's 4096 bytes, so the copy cannot be
        // written in full.
        test::FileSizeLimit limit(100);
        EXPECT_THROW(fs::CopyReplacing(copy, link), PlatformError);
    }
    // The target must still be the same link to the same original, neither removed nor followed.
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link was lost";
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), original);
    EXPECT_EQ(test::ReadBytes(original), QByteArray("the original"));
    EXPECT_EQ(QDir(box.Path(QStringLiteral("out")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              QStringList{QStringLiteral("take.wav")});

    // Without the limit the link itself is replaced by a regular file, and the original it pointed
    // to stays as it was.
    fs::CopyReplacing(copy, link);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::ReadBytes(link), QByteArray(4096, 'c'));
    EXPECT_EQ(test::ReadBytes(original), QByteArray("the original"));
}

}  // namespace
}  // namespace quenlyte
