/*
 * Tests fs::PlaceCopy, which puts a finished working copy at a target either under a new name or
 * in place of an existing file, and the file-identity helpers. Each test builds files in a
 * test::Sandbox, sets modes, times, owners, ACLs or extended attributes through POSIX calls or the
 * setfacl and setfattr tools, then reads the outcome back with lstat, getfacl and getfattr.
 * PlaceCopy receives the copy, a source, the target, a PlaceMode, an optional DeferredSync and
 * whether it may take the copy itself. Its result gives a status, an error text and a list of what
 * was not carried. Checks that need root, a user nobody or tool support print a skip line or skip
 * the test instead of failing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/FileIdentity.h"
#include "platform/FilePlacement.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

using fs::PlaceMode;
using Status = fs::PlaceResult::Status;

// Converts to std::string so gtest failure messages can stream the text.
std::string S(const QString& text) { return text.toStdString(); }

// Uses lstat, so a link reports on itself and not on what it points to; the struct starts zeroed
// and the call's result is not checked.
struct stat StatOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// ASSERT_EQ in a void helper only returns from this helper, so the calling test carries on after a
// failed chmod.
void SetMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A modification time well in the past, as a recording's is.
void SetOldTime(const QString& path) {
    // Access and modification times get the same seconds and nanoseconds, so tests can compare
    // st_mtim with these exact values; the nonzero nanosecond part shows whether sub-second
    // precision was carried.
    const struct timespec times[2] = {{1500000000, 123456789}, {1500000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QStringList Entries(const QString& folder) {
    // Includes hidden and system entries, which on Unix covers broken links, so a leftover
    // temporary entry of any kind changes the list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Every copy takes its source's permission bits without execute, and its modification time,
// whether its bytes are copied or (a copy given up on the same file system) it is moved.
TEST(FilePlacement, ANewCopyTakesTheSourcesBitsAndTime) {
    // Each pair is the source mode and the mode expected on the target: 0755 comes out as 0644
    // with execute dropped, and the read-only 0440 stays as it is.
    const mode_t cases[][2] = {{0600, 0600}, {0644, 0644}, {0755, 0644}, {0440, 0440}};
    // With takeCopy false the bytes are copied and the working copy stays; with true PlaceCopy may
    // use the copy itself, after which its path no longer exists.
    for (const bool takeCopy : {false, true})
        for (const auto& c : cases) {
            test::Sandbox box;
            const QString source = box.MakeFile(QStringLiteral("in/x.wav"), "stereo");
            SetMode(source, c[0]);
            SetOldTime(source);
            // The copy's bytes differ from the source's, so the target's content shows it came
            // from the copy while only mode and time came from the source.
            const QString copy = box.MakeFile(QStringLiteral("work/copy.wav"), "mono");
            const QString target = box.MakeFolder(QStringLiteral("out")) + QStringLiteral("/x.wav");

            const fs::PlaceResult result =
                fs::PlaceCopy(copy, source, target, PlaceMode::NewName, nullptr, takeCopy);

            ASSERT_EQ(result.status, Status::Placed) << S(result.error);
            EXPECT_EQ(QFileInfo::exists(copy), !takeCopy);
            EXPECT_TRUE(result.notCarried.isEmpty()) << S(result.notCarried.join(QLatin1Char(',')));
            const struct stat st = StatOf(target);
            // Masking with 07777 compares the permission, setuid, setgid and sticky bits without
            // the file-type bits; a failure prints the source mode in octal.
            EXPECT_EQ(st.st_mode & 07777, c[1]) << std::oct << c[0];
            EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
            EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
            EXPECT_EQ(test::ReadBytes(target), QByteArray("mono"));
            // The out folder must hold only the target, so no temporary name is left behind.
            EXPECT_EQ(Entries(box.Path(QStringLiteral("out"))),
                      QStringList{QStringLiteral("x.wav")});
        }
}

// A replaced original keeps who may use it: its mode (0444 too), its owner and group, its
// ACL and its extended attributes; it takes the source's modification time.
TEST(FilePlacement, AReplacedFileKeepsItsAttributes) {
    const bool root = ::geteuid() == 0;
    const passwd* nobody = ::getpwnam("nobody");
    for (mode_t mode : {mode_t(0600), mode_t(0444), mode_t(0640)}) {
        SCOPED_TRACE(mode);
        // Without root the 0444 case is not attempted, and a skip line in gtest's style is printed
        // instead.
        if (mode == 0444 && !root) {
            std::printf("[  SKIP    ] 0444: only root replaces a read-only file\n");
            continue;
        }
        test::Sandbox box;
        const QString target = box.MakeFile(QStringLiteral("d/x.wav"), "the original");
        SetOldTime(target);
        const QString copy = box.MakeFile(QStringLiteral("work/copy.wav"), "the copy");
        SetMode(copy, 0644);
        bool owned = false, acl = false, xattr = false;
        // Handing the file to nobody needs root; owned stays false otherwise and the owner check
        // below is skipped.
        if (root && nobody != nullptr) {
            owned =
                ::chown(QFile::encodeName(target).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
        }
        // Either tool may be missing or unsupported on this file system, so the flags record what
        // was really set and only those attributes are checked.
        acl = test::RunProgram(QStringLiteral("setfacl"),
                               {QStringLiteral("-m"), QStringLiteral("u:nobody:rw"), target}) == 0;
        xattr = test::RunProgram(QStringLiteral("setfattr"),
                                 {QStringLiteral("-n"), QStringLiteral("user.comment"),
                                  QStringLiteral("-v"), QStringLiteral("take one"), target}) == 0;
        SetMode(target, mode);  // after the ACL: the mode's group bits are its mask
        QString aclBefore;
        // getfacl -c leaves out the header and -p keeps the absolute name, so the before and after
        // outputs compare as plain text.
        if (acl) {
            test::RunProgram(QStringLiteral("getfacl"), {QStringLiteral("-cp"), target},
                             &aclBefore);
        }
        const struct stat before = StatOf(target);

        // The target is its own source here, so the original's attributes are the ones that must
        // survive.
        const fs::PlaceResult result = fs::PlaceCopy(copy, target, target, PlaceMode::Replace);

        ASSERT_EQ(result.status, Status::Placed) << S(result.error);
        EXPECT_TRUE(result.notCarried.isEmpty()) << S(result.notCarried.join(QLatin1Char(',')));
        const struct stat after = StatOf(target);
        // A new inode shows the file was swapped in as a whole rather than overwritten in place.
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written into";
        EXPECT_EQ(test::ReadBytes(target), QByteArray("the copy"));
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(after.st_mtim.tv_sec, 1500000000);
        if (owned) {
            EXPECT_EQ(after.st_uid, nobody->pw_uid);
            EXPECT_EQ(after.st_gid, nobody->pw_gid);
        } else {
            std::printf("[  SKIP    ] owner and group: needs root and a user nobody\n");
        }
        if (acl) {
            QString aclAfter;
            test::RunProgram(QStringLiteral("getfacl"), {QStringLiteral("-cp"), target}, &aclAfter);
            // The entry set before must still be present, and the whole ACL text must equal what
            // it was.
            EXPECT_TRUE(aclAfter.contains(QStringLiteral("user:nobody:rw-"))) << S(aclAfter);
            EXPECT_EQ(aclAfter, aclBefore);
        } else {
            std::printf("[  SKIP    ] ACL: setfacl missing or no ACLs on this file system\n");
        }
        if (xattr) {
            QString value;
            test::RunProgram(QStringLiteral("getfattr"),
                             {QStringLiteral("--only-values"), QStringLiteral("-n"),
                              QStringLiteral("user.comment"), target},
                             &value);
            EXPECT_EQ(value, QStringLiteral("take one"));
        } else {
            std::printf("[  SKIP    ] xattr: setfattr missing or no user xattrs here\n");
        }
        EXPECT_EQ(Entries(box.Path(QStringLiteral("d"))), QStringList{QStringLiteral("x.wav")});
    }
}

// What cannot be carried does not stop the save; the result names it. Here a user who may
// not give files away replaces a file of another owner in a folder open to all.
TEST(FilePlacement, WhatCannotBeCarriedIsNamed) {
    const passwd* nobody = ::getpwnam("nobody");
    // Acting as a second user needs setuid, which only root may call.
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "needs root to act as a second user";
    }
    test::Sandbox box;
    const QString folder = box.MakeFolder(QStringLiteral("shared"));
    // The root is made traversable and the shared folder writable by all, so nobody can create and
    // rename entries beside root's file.
    SetMode(box.Root(), 0755);
    SetMode(folder, 0777);
    const QString target = box.MakeFile(QStringLiteral("shared/x.wav"), "root's file");
    // 0666 lets nobody write the file as well; the last check shows this mode survives the
    // replace.
    SetMode(target, 0666);
    const QString copy = box.MakeFile(QStringLiteral("shared/copy.wav"), "the copy");
    SetMode(copy, 0644);
    // A pipe carries the child's outcome back, since gtest assertions in a forked child never
    // reach the parent's results.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group must be changed before the user, because after dropping to nobody setgid is no
        // longer permitted; exit code 2 marks a failed switch, after which the parent reads
        // nothing and the n > 0 assertion fails.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(2);
        // As nobody the new file cannot be given back to root's owner and group, so the save is
        // expected to succeed while naming them as not carried.
        const fs::PlaceResult result = fs::PlaceCopy(copy, copy, target, PlaceMode::Replace);
        const QByteArray text =
            (result.status == Status::Placed ? QByteArray("placed:") : QByteArray("failed:")) +
            fs::NotCarriedNote(result.notCarried).toUtf8();
        (void)::write(report[1], text.constData(), static_cast<size_t>(text.size()));
        ::_exit(0);
    }
    ::close(report[1]);
    char buffer[256] = {};
    // The parent has already closed its write end, so read returns at the child's exit even if
    // nothing was written.
    const ssize_t n = ::read(report[0], buffer, sizeof buffer - 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after waitpid, so the child is reaped before a failed assertion ends the test.
    ASSERT_GT(n, 0);
    EXPECT_EQ(QString::fromUtf8(buffer, n),
              QStringLiteral("placed:Saved without: owner and group"));
    EXPECT_EQ(test::ReadBytes(target), QByteArray("the copy"));
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0666u);
}

// A taken name is never replaced by a new copy (a file, a link, a broken link), a failed
// write leaves nothing behind, and a folder that is gone is told apart.
TEST(FilePlacement, NewNamesAreTakenAtomicallyOrNotAtAll) {
    test::Sandbox box;
    const QString source = box.MakeFile(QStringLiteral("in/x.wav"), "source");
    // The copy is 8192 bytes of one letter, so any partial move or truncation shows in the
    // read-back after each refused placement.
    const QString copy = box.MakeFile(QStringLiteral("work/copy.wav"), QByteArray(8192, 'c'));
    const QString out = box.MakeFolder(QStringLiteral("out"));
    const QString file = box.MakeFile(QStringLiteral("out/file.wav"), "someone's file");
    const QString link = out + QStringLiteral("/link.wav");
    ::symlink(QFile::encodeName(source).constData(), QFile::encodeName(link).constData());
    // A link to a missing path still takes its name even though a check that follows links would
    // call that name free.
    const QString broken = out + QStringLiteral("/broken.wav");
    ::symlink("/nonexistent", QFile::encodeName(broken).constData());
    const QStringList before = Entries(out);
    for (const bool takeCopy : {false, true}) {
        // A plain file, a working link and a broken link are each a taken name, tried both with
        // and without giving up the copy.
        for (const QString& taken : {file, link, broken}) {
            const fs::PlaceResult result =
                fs::PlaceCopy(copy, source, taken, PlaceMode::NewName, nullptr, takeCopy);
            EXPECT_EQ(result.status, Status::NameTaken) << S(taken) << takeCopy;
            // A copy given up but not placed stays where it was, whole.
            EXPECT_EQ(test::ReadBytes(copy), QByteArray(8192, 'c'));
        }
    }
    // Neither the taken file nor the file a link points to may be written through.
    EXPECT_EQ(test::ReadBytes(file), QByteArray("someone's file"));
    EXPECT_EQ(test::ReadBytes(source), QByteArray("source"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Entries(out), before);

    {
        // The limit holds only inside this block and is far below the copy's 8192 bytes, so
        // writing the copy fails partway in both modes.
        test::FileSizeLimit limit(100);
        for (PlaceMode mode : {PlaceMode::NewName, PlaceMode::Replace}) {
            const fs::PlaceResult result =
                fs::PlaceCopy(copy, source, out + QStringLiteral("/new.wav"), mode);
            EXPECT_EQ(result.status, Status::Failed);
            EXPECT_FALSE(result.error.isEmpty());
            // Replacing an existing file under the limit may end in any status except Placed.
            const fs::PlaceResult replace = fs::PlaceCopy(copy, source, file, mode);
            EXPECT_NE(replace.status, Status::Placed);
        }
    }
    EXPECT_EQ(Entries(out), before) << "no partial or temporary file";
    EXPECT_EQ(test::ReadBytes(file), QByteArray("someone's file"));

    // The gone folder was never made, which PlaceCopy reports as FolderGone rather than as a plain
    // failure.
    const fs::PlaceResult gone =
        fs::PlaceCopy(copy, source, box.Path(QStringLiteral("gone/x.wav")), PlaceMode::NewName);
    EXPECT_EQ(gone.status, Status::FolderGone);
}

// Deferred syncs are put on disk once per file system.
TEST(FilePlacement, DeferredCopiesAreSyncedAtTheEnd) {
    test::Sandbox box;
    const QString source = box.MakeFile(QStringLiteral("in/x.wav"), "source");
    const QString copy = box.MakeFile(QStringLiteral("work/copy.wav"), "copy");
    // Passing this to PlaceCopy postpones the syncs until SyncAll.
    fs::DeferredSync deferred;
    for (int i = 0; i < 3; ++i) {
        const QString target =
            box.MakeFolder(QStringLiteral("out%1").arg(i)) + QStringLiteral("/x.wav");
        EXPECT_EQ(fs::PlaceCopy(copy, source, target, PlaceMode::NewName, &deferred).status,
                  Status::Placed);
    }
    // An empty text means SyncAll met no error; a second call with nothing pending must also
    // succeed.
    EXPECT_EQ(deferred.SyncAll(), QString());
    EXPECT_EQ(deferred.SyncAll(), QString());
}

// Identities: one file under several spellings is one file; a link is its own entry.
TEST(FileIdentity, OneFileUnderEverySpelling) {
    test::Sandbox box;
    const QString file = box.MakeFile(QStringLiteral("d/x.wav"), "x");
    box.MakeFolder(QStringLiteral("d/sub"));
    ::symlink(QFile::encodeName(box.Path(QStringLiteral("d"))).constData(),
              QFile::encodeName(box.Path(QStringLiteral("linked"))).constData());
    const QString link = box.Path(QStringLiteral("d/link.wav"));
    ::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData());
    // Unchanged against each spelling below shows that StateOf resolves "..", a linked folder and
    // a link to the file to this one file.
    const fs::FileState state = fs::StateOf(file);
    ASSERT_TRUE(state.exists);
    for (const QString& spelling : {box.Path(QStringLiteral("d/sub/../x.wav")),
                                    box.Path(QStringLiteral("linked/x.wav")), link}) {
        EXPECT_TRUE(fs::Unchanged(state, fs::StateOf(spelling))) << S(spelling);
        EXPECT_EQ(fs::EntryKeyOf(spelling).folder, fs::EntryKeyOf(file).folder) << S(spelling);
    }
    // Through the linked folder the entry key is the file's own, while link.wav is a separate
    // entry: EntryStateOf does not follow it, so its id differs from the file's.
    EXPECT_EQ(fs::EntryKeyOf(box.Path(QStringLiteral("linked/x.wav"))), fs::EntryKeyOf(file));
    EXPECT_TRUE(fs::EntryStateOf(link).isLink);
    EXPECT_NE(fs::EntryStateOf(link).id, state.id);
    EXPECT_EQ(fs::FolderNameCase(box.Root()), fs::NameCase::Sensitive) << "ext4, no casefold";
    // NameKey folds case only for Insensitive, so the same pair gives equal keys there and
    // different ones under Sensitive.
    EXPECT_EQ(fs::NameKey(QStringLiteral("Take1.WAV"), fs::NameCase::Insensitive),
              fs::NameKey(QStringLiteral("take1.wav"), fs::NameCase::Insensitive));
    EXPECT_NE(fs::NameKey(QStringLiteral("Take1.WAV"), fs::NameCase::Sensitive),
              fs::NameKey(QStringLiteral("take1.wav"), fs::NameCase::Sensitive));
}

}  // namespace
}  // namespace quenlyte
