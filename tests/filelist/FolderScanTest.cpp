/*
 * Tests the folder scans: AddAllWavFilesInFolder takes a folder from the fake picker and fills a
 * FileListModel with WAV paths, AppendFolderTree does the same for a dropped folder with any
 * pattern, and GetSubDirectories2016 grows a list of slash-ended folder paths. ListFolderFiles,
 * SortLikeFileManager, HasUnsafeNameChars and IsExistingFile are checked on their own. Each test
 * builds a tree in a temporary sandbox, runs a scan and compares the list's texts with expected
 * full paths, usually also requiring that no message box was raised. Helper types drop root's
 * permission bypass, exhaust file handles or remove trees the sandbox cannot, undoing their effect
 * in their destructors.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <map>

#include "base/Pointer.h"
#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "platform/Settings.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// The location text that a listing failure's report must contain, directly before its line marker;
// see the check in OtherListingFailuresAreReportedAndTheFolderStays.
const QString kScanLocation =
    QStringLiteral("in Durnholt2021/08/31.AddFolder.GetSubDirectories2016 ");

// Takes the list by value, so the caller's copy keeps its order; used where a test checks
// membership and not the scan's order.
QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

QString Slash() { return QStringLiteral("/"); }

// QFile::encodeName gives the local 8-bit form that the POSIX calls below expect.
QByteArray Raw(const QString& path) { return QFile::encodeName(path); }

// A fatal assertion in a void helper only returns from the helper, so the calling test carries on
// after a failed link.
void Link(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(Raw(target).constData(), Raw(link).constData()), 0);
}

// A file or folder whose name is given as raw bytes (which need not be valid UTF-8).
void MakeRawFile(const QByteArray& path) {
    // Creates an empty file, or opens an existing one, with mode 0644; the descriptor is closed at
    // once.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}
// mkdir fails on an existing path, so each raw folder must be new.
void MakeRawFolder(const QByteArray& path) { ASSERT_EQ(::mkdir(path.constData(), 0755), 0); }

// Removes a tree at the end of a test where the temporary folder's own clean-up cannot:
// names that are not valid UTF-8, paths longer than the platform's limit.
struct RemovedAtEnd {
    QString path;
    // Runs "rm -rf" when the object is destroyed; declared after the sandbox, it is destroyed
    // first, so the tree is gone before the sandbox's own clean-up runs.
    ~RemovedAtEnd() { test::RunProgram(QStringLiteral("rm"), {QStringLiteral("-rf"), path}); }
};

// While alive, this thread does without the powers that let root ignore permission bits,
// so a folder without read permission cannot be listed by root either.
class WithoutPermissionBypass {
public:
    // If capget or capset fails, mActive stays false, nothing is restored later, and the caller
    // must check whether listing is still possible.
    WithoutPermissionBypass() {
        mHeader.version = _LINUX_CAPABILITY_VERSION_3;
        mHeader.pid = 0;  // this thread
        if (::syscall(SYS_capget, &mHeader, mSaved) != 0) return;
        // Version 3 capability sets span two data structs, low 32 bits first; both permission
        // capabilities are below 32, so only element 0 is changed.
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, mSaved, sizeof reduced);
        // Only the effective set is cleared; the permitted set keeps both capabilities, which lets
        // the destructor raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        mActive = ::syscall(SYS_capset, &mHeader, reduced) == 0;
    }
    // Writes back the sets saved before the change, only when that change took effect.
    ~WithoutPermissionBypass() {
        if (mActive) ::syscall(SYS_capset, &mHeader, mSaved);
    }

private:
    __user_cap_header_struct mHeader{};
    __user_cap_data_struct mSaved[2]{};
    bool mActive = false;
};

// While alive, the process may open no further file, so listing a folder fails with an
// error other than permission denied or path not found.
class NoFreeFileHandles {
public:
    // open returns the lowest free descriptor, so every number below it is in use; setting the
    // soft limit to that number leaves no number the process may still take. Example: with 0 to 5
    // open, open gives 6, the limit becomes 6, and the next open fails.
    NoFreeFileHandles() {
        ::getrlimit(RLIMIT_NOFILE, &mSaved);
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        rlimit limit = mSaved;
        limit.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Restores both soft and hard limits as read at construction.
    ~NoFreeFileHandles() { ::setrlimit(RLIMIT_NOFILE, &mSaved); }

private:
    rlimit mSaved{};
};

// Expects breadth-first order: the top folder's files, then every first-level folder's, then every
// second-level folder's.
TEST(FolderScan, AddsWavFilesBreadthFirstAcrossThreeLevels) {
    test::TestServices t;
    const QString root = t.sandbox.MakeFolder(QStringLiteral("tree"));
    // Each folder holds one WAV named after it, and something that is not a WAV.
    const std::map<QString, QString> childOf = {{QStringLiteral("x"), QStringLiteral("z")},
                                                {QStringLiteral("y"), QStringLiteral("w")}};
    t.sandbox.MakeFile(QStringLiteral("tree/top.wav"));
    t.sandbox.MakeFile(QStringLiteral("tree/notes.txt"));
    for (const auto& [sub, child] : childOf) {
        t.sandbox.MakeFile(QStringLiteral("tree/%1/%1.WAV").arg(sub));
        t.sandbox.MakeFile(QStringLiteral("tree/%1/%1.txt").arg(sub));
        t.sandbox.MakeFile(QStringLiteral("tree/%1/%2/%2.wav").arg(sub, child));
    }
    // The fake picker answers with this folder; with no answer queued it acts as cancelled.
    t.dialogs.folderAnswers.push_back(root);
    FileListModel list;
    PointerState pointer;
    AddAllWavFilesInFolder(t.services, list, pointer, nullptr);

    // Folders of one depth come in name order under their parent.
    const QStringList level1{QStringLiteral("x"), QStringLiteral("y")};
    QStringList expected{root + QStringLiteral("/top.wav")};
    // Upper-case ".WAV" is matched too, while each folder's .txt file is left out.
    for (const QString& sub : level1) expected << QStringLiteral("%1/%2/%2.WAV").arg(root, sub);
    for (const QString& sub : level1) {
        expected << QStringLiteral("%1/%2/%3/%3.wav").arg(root, sub, childOf.at(sub));
    }
    // x/z/z.wav follows y/y.WAV even though x sorts before y, which is what breadth-first means
    // here.
    EXPECT_EQ(list.Texts(), expected);
    EXPECT_TRUE(t.dialogs.boxes.empty());
}

// Names sort with digit runs compared by value and case ignored, and "?" in a name is matched
// literally rather than as a wildcard.
TEST(FolderScan, ListsEachFolderInFileManagerOrderWithQuestionMarksAsOrdinaryCharacters) {
    test::TestServices t;
    const QString root = t.sandbox.MakeFolder(QStringLiteral("takes"));
    // Made in an order unlike the expected one; the names' order on disk is the file
    // system's own.
    const char* files[] = {"take10.wav",  "Take1.wav", "take2.wav", "b.wav",  "A.wav",
                           "take02b.wav", "why?.wav",  "Zebra.wav", "10.wav", "9.wav"};
    // Creation order differs from the expected order, so the result cannot be the order of
    // creation.
    const char* folders[] = {"disc 10", "Disc 2", "what?", "disc 1"};
    for (const char* folder : folders) {
        t.sandbox.MakeFile(QStringLiteral("takes/%1/track 11.wav").arg(QLatin1String(folder)));
        t.sandbox.MakeFile(QStringLiteral("takes/%1/Track 3.wav").arg(QLatin1String(folder)));
    }
    for (const char* file : files)
        t.sandbox.MakeFile(QStringLiteral("takes/") + QLatin1String(file));
    t.sandbox.MakeFile(QStringLiteral("takes/what?/deeper?/x?.wav"));

    t.dialogs.folderAnswers.push_back(root);
    FileListModel list;
    PointerState pointer;
    AddAllWavFilesInFolder(t.services, list, pointer, nullptr);

    QStringList expected;
    // Digit runs are compared as numbers: 9 before 10, take2 and take02b before take10, with case
    // ignored between Take1 and take2.
    for (const char* name : {"9.wav", "10.wav", "A.wav", "b.wav", "Take1.wav", "take2.wav",
                             "take02b.wav", "take10.wav", "why?.wav", "Zebra.wav"}) {
        expected << root + Slash() + QLatin1String(name);
    }
    // Folders follow the same rule: "disc 1", "Disc 2", "disc 10"; inside each, "Track 3" precedes
    // "track 11".
    for (const char* folder : {"disc 1", "Disc 2", "disc 10", "what?"}) {
        expected << root + Slash() + QLatin1String(folder) + QStringLiteral("/Track 3.wav")
                 << root + Slash() + QLatin1String(folder) + QStringLiteral("/track 11.wav");
    }
    // The second-level folder's file comes last, after every first-level folder.
    expected << root + QStringLiteral("/what?/deeper?/x?.wav");
    EXPECT_EQ(list.Texts(), expected);

    // A dropped folder and a folder listing follow the same order.
    FileListModel dropped;
    // With "*.*" every file here is a WAV, so a drop must give exactly the picker scan's list.
    AppendFolderTree(dropped, root, QStringLiteral("*.*"), t.dialogs);
    EXPECT_EQ(dropped.Texts(), expected);
    // ListFolderFiles returns bare names, not full paths, in the same file-manager order.
    QStringList names = ListFolderFiles(root + QStringLiteral("/disc 1"), QStringLiteral("*.wav"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Track 3.wav"), QStringLiteral("track 11.wav")}));
}

TEST(FolderScan, SortLikeFileManager) {
    struct Case {
        QStringList names;
        QStringList sorted;
    };
    // Cases: an empty list stays empty; numbers compare by value wherever they sit in a name;
    // equal letters put upper case first; and "Ünï" sorts among the U's, between "apple" and
    // "Zed", not after Z.
    const Case cases[] = {
        {{}, {}},
        {{QStringLiteral("take10"), QStringLiteral("take2"), QStringLiteral("take1")},
         {QStringLiteral("take1"), QStringLiteral("take2"), QStringLiteral("take10")}},
        {{QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("A")},
         {QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b")}},
        {{QStringLiteral("x100y"), QStringLiteral("x20y"), QStringLiteral("x3y")},
         {QStringLiteral("x3y"), QStringLiteral("x20y"), QStringLiteral("x100y")}},
        {{QString::fromUtf8("Ünï"), QStringLiteral("Zed"), QStringLiteral("apple")},
         {QStringLiteral("apple"), QString::fromUtf8("Ünï"), QStringLiteral("Zed")}},
    };
    for (const Case& c : cases) {
        QStringList names = c.names;
        SortLikeFileManager(names);
        // The unsorted input is printed with a failure, so the failing case can be told apart.
        EXPECT_EQ(names, c.sorted) << c.names.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(FolderScan, LeavesOutWhatTheScanMustNotAdd) {
    test::TestServices t;
    test::Sandbox& box = t.sandbox;
    const QString root = box.MakeFolder(QStringLiteral("r"));
    // Needed because the tree holds names that are not valid UTF-8, which the sandbox clean-up
    // cannot remove.
    const RemovedAtEnd removed{root};
    // Builds a path under the root without creating anything, for links and for files made by raw
    // calls.
    const auto in = [&](const char* name) -> QString {
        return root + Slash() + QString::fromUtf8(name);
    };
    // Paths made by MakeFile here are exactly the ones the scan must add; everything made after
    // this list must stay out.
    const QStringList added = {
        box.MakeFile(QStringLiteral("r/keep.wav")),
        box.MakeFile(QStringLiteral("r/A.WAV")),                 // the pattern ignores case
        box.MakeFile(QStringLiteral("r/~folder/in-tilde.wav")),  // a tilde folder is scanned
        box.MakeFile(QStringLiteral("r/.readonly.wav")),         // hidden and read-only: 35
        box.MakeFile(QStringLiteral("r/sub/in-sub.wav")),        // once, not through the link
        box.MakeFile(QString::fromUtf8("r/ünï/u.wav")),          // names the encoding keeps
        box.MakeFile(QString::fromUtf8("r/日本/j.wav")),
        in("link-to-keep.wav"),  // a linked file is a file
        // Any name the system can decode is scanned, "?" and control characters included.
        box.MakeFile(QStringLiteral("r/ctl\x01/u.wav")),
        box.MakeFile(QStringLiteral("r/q?dir/u.wav")),
        box.MakeFile(QString::fromUtf8("r/nel\u0085/u.wav")),
        box.MakeFile(QString::fromUtf8("r/del\u007f/u.wav")),
    };
    // Owner-read-only; the scan must still add it.
    QFile::setPermissions(in(".readonly.wav"), QFile::ReadOwner);
    // Made after keep.wav exists, so the link resolves to a regular file.
    Link(in("keep.wav"), in("link-to-keep.wav"));
    // Left out:
    box.MakeFile(QStringLiteral("r/~x.wav"));             // a tilde file
    box.MakeFile(QStringLiteral("r/.hidden.wav"));        // hidden with the archive bit: 34
    box.MakeFile(QStringLiteral("r/.cache/in-dot.wav"));  // inside a dot-folder: 22
    box.MakeFile(QStringLiteral("r/notes.txt"));
    box.MakeFile(QStringLiteral("r/a.wav.txt"));
    box.MakeFile(QStringLiteral("r/x.wavx"));
    box.MakeFolder(QStringLiteral("r/empty"));
    box.MakeFolder(QStringLiteral("r/folder.wav"));  // a folder is not a file
    Link(in("sub"), in("link"));                     // a linked folder: 1046
    // sub/loop points back to the root; following links to folders would make the scan endless.
    Link(QStringLiteral(".."), in("sub/loop"));      // a loop back to the top
    // A link to itself never resolves, so neither a file test nor a scan may follow it.
    Link(in("self.wav"), in("self.wav"));            // a link to itself
    Link(QStringLiteral("/nonexistent/gone.wav"), in("gone.wav"));
    // Raw byte names are made with POSIX calls, since a QString path cannot carry these bytes.
    MakeRawFile(Raw(root) + "/bad\xfe.wav");  // not valid UTF-8
    MakeRawFolder(Raw(root) + "/bad\xff");
    MakeRawFile(Raw(root) + "/bad\xff/b.wav");
    // Not regular files: a scan must not add them, nor wait on them.
    ASSERT_EQ(::mkfifo(Raw(in("pipe.wav")).constData(), 0600), 0);
    Link(in("pipe.wav"), in("link-to-pipe.wav"));
    Link(QStringLiteral("/dev/null"), in("device.wav"));
    t.dialogs.folderAnswers.push_back(root);
    FileListModel list;
    PointerState pointer;
    AddAllWavFilesInFolder(t.services, list, pointer, nullptr);
    // Sorted on both sides: this test checks what is added, not the order.
    EXPECT_EQ(Sorted(list.Texts()), Sorted(added));
    EXPECT_TRUE(t.dialogs.boxes.empty());
}

// A drop with "*.*" adds files of every type, even README without a dot, but still leaves out
// tilde files, hidden files that are not read-only, dot-folders and FIFOs.
TEST(FolderScan, ADroppedFolderGivesEveryFileOfEveryType) {
    // Only a sandbox and dialogs are needed, since AppendFolderTree takes no picker or settings.
    test::Sandbox box;
    test::FakeDialogs dialogs;
    const QString root = box.MakeFolder(QStringLiteral("drop"));
    const QStringList added = {
        box.MakeFile(QStringLiteral("drop/notes.txt")),
        box.MakeFile(QStringLiteral("drop/song.WAV")),
        box.MakeFile(QStringLiteral("drop/README")),
        box.MakeFile(QStringLiteral("drop/.ro.txt")),
        box.MakeFile(QStringLiteral("drop/sub/deeper/s.flac")),
    };
    QFile::setPermissions(root + QStringLiteral("/.ro.txt"), QFile::ReadOwner);
    box.MakeFile(QStringLiteral("drop/~lock.doc"));
    box.MakeFile(QStringLiteral("drop/.hidden.txt"));
    const QString dotFolderFile = box.MakeFile(QStringLiteral("drop/.cache/c.txt"));
    box.MakeFile(QStringLiteral("drop/.cache/deeper/d.txt"));
    ASSERT_EQ(::mkfifo(Raw(root + QStringLiteral("/pipe")).constData(), 0600), 0);

    FileListModel list;
    AppendFolderTree(list, root, QStringLiteral("*.*"), dialogs);
    EXPECT_EQ(Sorted(list.Texts()), Sorted(added));
    // A dropped dot-folder keeps its own files, but its subfolders are not listed.
    FileListModel dotList;
    // Dropping the dot-folder itself lists c.txt but not deeper/d.txt.
    AppendFolderTree(dotList, root + QStringLiteral("/.cache"), QStringLiteral("*.*"), dialogs);
    EXPECT_EQ(dotList.Texts(), QStringList{dotFolderFile});
    // A path that is no folder (any more) adds nothing and does not fail.
    AppendFolderTree(dotList, root + QStringLiteral("/gone"), QStringLiteral("*.*"), dialogs);
    EXPECT_EQ(dotList.Count(), 1);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(FolderScan, AFolderWhoseSubfoldersCannotBeListedIsLeftOutWithItsFiles) {
    test::Sandbox box;
    const QString root = box.MakeFolder(QStringLiteral("r"));
    const QString top = box.MakeFile(QStringLiteral("r/top.wav"));
    const QString open = box.MakeFile(QStringLiteral("r/open/g.wav"));
    box.MakeFile(QStringLiteral("r/locked/f.wav"));
    box.MakeFile(QStringLiteral("r/locked/inner/i.wav"));
    const QString locked = root + QStringLiteral("/locked");
    // Restores permissions at the end, after the capabilities come back, so the sandbox can delete
    // the folder.
    struct Unlock {
        QByteArray path;
        ~Unlock() { ::chmod(path.constData(), 0755); }
    } unlock{Raw(locked)};
    ::chmod(unlock.path.constData(), 0);
    WithoutPermissionBypass bypassDropped;
    // Probe: if listing still works, as when the capabilities could not be dropped, the test
    // cannot show anything and is skipped.
    try {
        fs::ListFolder(locked, fs::EntryKind::Folders);
        GTEST_SKIP() << "this process can list a folder without read permission";
    } catch (const PlatformError& error) {
        // Only permission denied is expected here; other failures are covered by the next test.
        ASSERT_EQ(error.Number(), errors::kPermissionDenied);
    }

    test::FakeDialogs dialogs;
    QStringList folders{root + Slash()};
    // With recursion, open/ is appended, while locked/ and its inner/ are left out silently.
    GetSubDirectories2016(folders, true, dialogs);
    EXPECT_EQ(folders, (QStringList{root + Slash(), root + QStringLiteral("/open/")}));
    QStringList lockedOnly{locked + Slash()};
    // A locked folder given as the only entry is removed from the list itself.
    GetSubDirectories2016(lockedOnly, true, dialogs);
    EXPECT_TRUE(lockedOnly.isEmpty());
    FileListModel list;
    // Files in locked/ are absent too; the expected list also fixes top.wav before open/g.wav.
    AppendFolderTree(list, root, QStringLiteral("*.wav"), dialogs);
    EXPECT_EQ(list.Texts(), (QStringList{top, open}));
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(FolderScan, OtherListingFailuresAreReportedAndTheFolderStays) {
    test::Sandbox box;
    const QString root = box.MakeFolder(QStringLiteral("r"));
    box.MakeFolder(QStringLiteral("r/a"));
    box.MakeFolder(QStringLiteral("r/b"));
    test::FakeDialogs dialogs;
    QStringList folders{root + Slash(), root + QStringLiteral("/a/")};
    {
        NoFreeFileHandles exhausted;
        GetSubDirectories2016(folders, true, dialogs);
    }
    // On a failure other than permission denied, both entries stay and b/ is never added.
    EXPECT_EQ(folders, (QStringList{root + Slash(), root + QStringLiteral("/a/")}));
    // Each failure raises its own box and the scan moves on to the next folder.
    ASSERT_EQ(dialogs.boxes.size(), 2u);  // one per folder, and the scan went on
    for (const test::FakeDialogs::Box& report : dialogs.boxes) {
        EXPECT_EQ(report.caption, QStringLiteral("Application Error"));
        EXPECT_EQ(report.style, style::kWarning);
        // The report must hold the scan's location text followed by its line marker.
        EXPECT_TRUE(report.text.contains(QStringLiteral("\r\n") + kScanLocation +
                                         QStringLiteral("at line 104\r\r")))
            << report.text.toStdString();
    }
}

// With recursion off, a/deep/ is not added, and the dot-folder is left out either way.
TEST(FolderScan, WithoutRecursionOnlyTheDirectSubfoldersAreAdded) {
    test::Sandbox box;
    const QString root = box.MakeFolder(QStringLiteral("r"));
    box.MakeFolder(QStringLiteral("r/a/deep"));
    box.MakeFolder(QStringLiteral("r/.dot"));
    test::FakeDialogs dialogs;
    QStringList folders{root + Slash()};
    GetSubDirectories2016(folders, false, dialogs);
    EXPECT_EQ(folders, (QStringList{root + Slash(), root + QStringLiteral("/a/")}));
}

TEST(FolderScan, FoldersBeyondThePlatformsPathLimitAreNotEntered) {
    test::Sandbox box;
    const QString root = box.MakeFolder(QStringLiteral("deep"));
    const RemovedAtEnd removed{root};  // the temporary folder's own clean-up cannot reach that deep
    // Made one level at a time relative to the one above: mkdir would refuse the full path.
    const QByteArray name(200, 'd');
    QString path = root;
    QStringList reachable;
    int levelsBeyond = 0;
    // Working through descriptors with mkdirat and openat keeps every call's path to one name.
    int fd = ::open(Raw(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The loop stops early if a level's folder cannot be opened, since fd is then negative.
    for (int level = 0; level < 25 && fd >= 0; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
        const int sub = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = sub;
        const int file = ::openat(fd, "f.wav", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ::close(file);
        path += Slash() + QString::fromLatin1(name);
        const QString wav = path + QStringLiteral("/f.wav");
        // A level is reachable only while its WAV's full path stays under kFolderPathLimit; with a
        // root of length R, level n's WAV has length R + 201·n + 6.
        if (wav.size() < kFolderPathLimit)
            reachable << wav;
        else
            ++levelsBeyond;
    }
    ::close(fd);
    // At least two levels must lie beyond the limit, so the test truly reaches past it.
    ASSERT_GE(levelsBeyond, 2);

    test::FakeDialogs dialogs;
    FileListModel list;
    AppendFolderTree(list, root, QStringLiteral("*.wav"), dialogs);
    // One WAV per level, so breadth-first order is simply shallow to deep.
    EXPECT_EQ(list.Texts(), reachable);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(FolderScan, PickerSettingsAndHourglass) {
    test::TestServices t;
    const QString picked = t.sandbox.MakeFolder(QStringLiteral("music"));
    const QString wav = t.sandbox.MakeFile(QStringLiteral("music/a.wav"));
    // A different value shows that even a cancelled scan writes the extension setting.
    t.settings.Save(keys::kExtension, QStringLiteral("mp3"));
    t.settings.Save(keys::kLastFolder, QStringLiteral("/old/place"));
    FileListModel list;
    PointerState pointer;
    QList<int> codes;
    pointer.OnChange([&](int code) { codes << code; });

    // Cancelled: Extension is written anyway, LastFolder keeps its value, nothing changes.
    AddAllWavFilesInFolder(t.services, list, pointer, nullptr);
    ASSERT_EQ(t.dialogs.folderCalls.size(), 1u);
    EXPECT_EQ(t.dialogs.folderCalls[0].title, QStringLiteral("Please select folder:"));
    // The picker opens at the saved last folder.
    EXPECT_EQ(t.dialogs.folderCalls[0].startFolder, QStringLiteral("/old/place"));
    EXPECT_EQ(t.settings.Get(keys::kExtension, QString()), QStringLiteral("wav"));
    EXPECT_EQ(t.settings.Get(keys::kLastFolder, QString()), QStringLiteral("/old/place"));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(codes.isEmpty());

    // Picked: LastFolder is saved, the hourglass shows during the scan, and the list holds
    // a file found while it showed.
    t.dialogs.folderAnswers.push_back(picked);
    // Each pointer change now records code·1000 plus the list's size at that moment: kBusy·1000
    // means busy was shown before any file was added, and kDefault·1000+1 means the file was in
    // place before the pointer reset.
    pointer.OnChange([&](int code) { codes << code * 1000 + list.Count(); });
    AddAllWavFilesInFolder(t.services, list, pointer, nullptr);
    EXPECT_EQ(list.Texts(), QStringList{wav});
    EXPECT_EQ(codes, (QList<int>{PointerState::kBusy * 1000, PointerState::kDefault * 1000 + 1}));
    EXPECT_EQ(t.settings.Get(keys::kLastFolder, QString()), picked);

    // After a restart the picker opens on the folder picked before.
    gLastFolder.clear();
    // A new store on the same file acts as a restart.
    SettingsStore restarted(t.sandbox.Path(QStringLiteral("settings.ini")));
    // Only the settings store is new; the fake dialogs keep recording calls for the check below.
    Services again{t.dialogs, t.shell, t.random, restarted, t.environment};
    AddAllWavFilesInFolder(again, list, pointer, nullptr);
    EXPECT_EQ(t.dialogs.folderCalls.back().startFolder, picked);
    EXPECT_TRUE(t.dialogs.boxes.empty());
}

TEST(FolderScan, HasUnsafeNameChars) {
    struct Case {
        QString name;
        bool unsafe;
    };
    // Only a replacement character U+FFFD and a lone surrogate count as unsafe; empty names,
    // wildcard and control characters, C1 codes and non-ASCII letters do not.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("Music 2021 (live) ~x"), false},
        {QString::fromUtf8("ünï 日本 \u00a0"), false},
        {QStringLiteral("a?b*[c]"), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("\x1f"), false},
        {QString::fromUtf8("\u007f\u0080\u009f"), false},
        {QString::fromUtf8("bad\ufffd"), true},  // an undecodable byte
        {QString(QChar(0xD800)), true},          // half a surrogate pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasUnsafeNameChars(c.name), c.unsafe) << c.name.toStdString();
}

TEST(FolderScan, ListFolderFilesMatchesThePatternIgnoringCase) {
    test::Sandbox box;
    const QString folder = box.MakeFolder(QStringLiteral("f"));
    // Covers case variants, a hidden file, a name without a dot, a double extension and another
    // type.
    for (const char* name : {"a.wav", "B.WAV", "c.Wav", ".d.wav", "readme", "e.wav.txt", "x.mp3"}) {
        box.MakeFile(QStringLiteral("f/") + QString::fromLatin1(name));
    }
    // A folder named like a WAV must not be listed as a file.
    box.MakeFolder(QStringLiteral("f/sub.wav"));
    Link(QStringLiteral("/nonexistent"), folder + QStringLiteral("/broken.wav"));
    struct Case {
        QString pattern;
        QStringList expected;
    };
    const QStringList wavs = {QStringLiteral(".d.wav"), QStringLiteral("B.WAV"),
                              QStringLiteral("a.wav"), QStringLiteral("c.Wav")};
    // Here a hidden file is matched, unlike in a scan; "?" matches exactly one character, so
    // ".d.wav" is left out of "?.wav".
    const Case cases[] = {
        {QStringLiteral("*.wav"), wavs},
        {QStringLiteral("*.WAV"), wavs},
        {QStringLiteral("*.*"),
         wavs + QStringList{QStringLiteral("e.wav.txt"), QStringLiteral("readme"),
                            QStringLiteral("x.mp3")}},
        {QStringLiteral("?.wav"),
         {QStringLiteral("B.WAV"), QStringLiteral("a.wav"), QStringLiteral("c.Wav")}},
        {QStringLiteral("*.w*v*"), wavs + QStringList{QStringLiteral("e.wav.txt")}},
        {QStringLiteral("*.flac"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sorted(ListFolderFiles(folder, c.pattern)), Sorted(c.expected))
            << c.pattern.toStdString();
        // A trailing slash on the folder must give the same result.
        EXPECT_EQ(Sorted(ListFolderFiles(folder + Slash(), c.pattern)), Sorted(c.expected));
    }
    // A missing folder yields an empty list and does not throw.
    EXPECT_TRUE(
        ListFolderFiles(box.Path(QStringLiteral("missing")), QStringLiteral("*.*")).isEmpty());
    // IsExistingFile is true only for a regular file: false for a folder, a dangling link or an
    // empty path.
    EXPECT_TRUE(IsExistingFile(folder + QStringLiteral("/a.wav")));
    EXPECT_FALSE(IsExistingFile(folder + QStringLiteral("/sub.wav")));
    EXPECT_FALSE(IsExistingFile(folder + QStringLiteral("/broken.wav")));
    EXPECT_FALSE(IsExistingFile(QString()));
}

}  // namespace
}  // namespace quenlyte
