/*
 * Tests the carried SoX tool and the work folder each process keeps below the temporary folder:
 * the resources that hold the tool, writing it out and linking it, and whole reduction runs.
 * Several tests start the helper program as a separate process. That gives a second program
 * sharing the same temporary folder, a process that is killed or ends normally, or one whose
 * private mount namespace hides the system's sox. Root-only tests mount tmpfs folders through
 * TmpfsMount and skip themselves when not root or when the mount fails. RunParts wires a
 * ReductionRun to fake dialogs and a fake host, so each test reads the outcome from the host's
 * record and the recorded message boxes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <map>
#include <memory>

#include "ReduceTestSupport.h"
#include "base/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Random.h"
#include "reduce/CarriedTool.h"
#include "reduce/FileReduction.h"
#include "reduce/WorkFolder.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// Path of the helper program, taken from the build-time macro QUENLYTE_HELPER; tests start it with
// the modes "hold" and "reduce".
const QString kHelper = QStringLiteral(QUENLYTE_HELPER);

// The C and C++ runtime, which the program does not carry.
bool IsRuntime(const QString& name) {
    // The stem must be followed directly by '.' or '-': "libc.so.6", "libstdc++.so.6" and
    // "linux-vdso.so.1" match, while "libcrypto.so.3" does not ("libc" is followed by 'r'), nor do
    // "libsox.so.3" or "libz.so.1". Static, so the pattern is compiled once.
    static const QRegularExpression runtime(QStringLiteral(
        "^(linux-vdso|ld-linux|libc|libm|libpthread|libdl|librt|libstdc\\+\\+|libgcc_s)[.-]"));
    return runtime.match(name).hasMatch();
}

// What the dynamic loader resolves for a program: library name to path.
std::map<QString, QString> Resolved(const QString& program, const QProcessEnvironment& env) {
    // ldd runs with the given environment, so an LD_LIBRARY_PATH set by a prepared tool decides
    // where each library resolves; it waits without a time limit.
    QProcess ldd;
    ldd.setProcessEnvironment(env);
    ldd.start(QStringLiteral("ldd"), {program});
    ldd.waitForFinished(-1);
    std::map<QString, QString> resolved;
    // Only lines of the form "name => path" are kept, e.g. "libsox.so.3 => /x/libsox.so.3 (0x...)"
    // gives libsox.so.3 and /x/libsox.so.3; lines without " => " are skipped, and "libq.so => not
    // found" gives the path "not".
    static const QRegularExpression line(QStringLiteral("^\\s*(\\S+) => (\\S+)"));
    for (const QString& text : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text);
        // Keyed by name, so a name seen twice keeps its last path.
        if (match.hasMatch()) resolved[match.captured(1)] = match.captured(2);
    }
    return resolved;
}

// A tmpfs mounted for the life of the object (root only).
struct TmpfsMount {
    // The folder is created first so the mount point exists; mounted records whether the mount
    // program exited with 0, and tests check it and skip when false.
    TmpfsMount(const QString& folder, const QString& options) : folder(folder) {
        QDir().mkpath(folder);
        mounted =
            test::RunProgram(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                              options, QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~TmpfsMount() {
        // Unmounts only what this object mounted; "-l" detaches the mount even while files inside
        // are still open.
        if (mounted) test::RunProgram(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
    }
    QString folder;
    bool mounted = false;
};

// A reduction run over real files with the sandbox's folders; dialogs and windows stand-ins.
struct RunParts {
    // Holds the sandbox's services by reference, so the TestServices object must outlive this one.
    explicit RunParts(test::TestServices& t) : t(t) {}
    test::TestServices& t;
    SystemRandom random;
    Services services{t.dialogs, t.shell, random, t.settings, t.environment};
    FileListModel files;
    test::ProgressRecorder bar;
    PointerState pointer;
    test::FakeReductionHost host;
    // Declared last, so services, files, bar, pointer and host all exist before the run is built
    // from them.
    ReductionRun run{services, files, bar, pointer, host};

    QString ToolTip(int row) const {
        // Column 2 of the host's result record holds a row's reason as its tool tip; tests print
        // it when a row fails and compare it with the message box.
        return host.record.data(host.record.index(row, 2), Qt::ToolTipRole).toString();
    }
};

// The files of a folder and all below it.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    // Hidden and System take in dot files and special files too; only files are listed, so a tree
    // of empty folders gives an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

// The installed files come from QUENLYTE_CARRIED_PATHS, split at '|', in the same order as
// kCarriedFiles: sox, then libsox.so.3, then libz.so.1. Their resource ids run from 101 without
// gaps, and only the first entry is the program.
TEST(CarriedTool, ResourcesHoldTheInstalledToolByteForByte) {
    const QStringList installed = QString::fromUtf8(QUENLYTE_CARRIED_PATHS).split(QLatin1Char('|'));
    ASSERT_EQ(static_cast<std::size_t>(installed.size()), kCarriedFiles.size());
    ASSERT_GE(kCarriedFiles.size(), 3u);
    EXPECT_EQ(QLatin1String(kCarriedFiles[0].fileName), QStringLiteral("sox"));
    EXPECT_EQ(QLatin1String(kCarriedFiles[1].fileName), QStringLiteral("libsox.so.3"));
    EXPECT_EQ(QLatin1String(kCarriedFiles[2].fileName), QStringLiteral("libz.so.1"));
    for (std::size_t i = 0; i < kCarriedFiles.size(); ++i) {
        EXPECT_EQ(kCarriedFiles[i].resourceId, static_cast<int>(101 + i));
        EXPECT_EQ(kCarriedFiles[i].isProgram, i == 0);
        const QByteArray bytes = LoadCustomResource(kCarriedFiles[i].resourceId);
        EXPECT_GT(bytes.size(), 1000) << kCarriedFiles[i].fileName;
        EXPECT_EQ(bytes, test::ReadBytes(installed[i])) << kCarriedFiles[i].fileName;
    }
    // The id just past the last carried file must not load: with three carried files the ids run
    // 101 to 103, and 104 must throw a PlatformError numbered 326.
    const int after = 101 + static_cast<int>(kCarriedFiles.size());
    try {
        LoadCustomResource(after);
        ADD_FAILURE() << "no resource " << after;
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Number(), 326);
    }
}

TEST(CarriedTool, PrepareToolWritesARunnableToolIntoThisProgramsOwnFolder) {
    test::TestServices t;
    const QString source = t.sandbox.MakeWav(QStringLiteral("in/a.wav"), 2);
    // SOX_OPTS holds default options for SoX. It is set for PrepareTool alone, and the prepared
    // environment must drop it, or every run of the tool would also receive "--version".
    qputenv("SOX_OPTS", "--version");
    const PreparedTool tool = PrepareTool(t.environment);
    qunsetenv("SOX_OPTS");

    // The tool lives in the very folder PrepareWorkFolder returns for this process; a second call
    // returns the same folder.
    EXPECT_EQ(tool.workFolder, PrepareWorkFolder(t.environment.TempFolder()));
    EXPECT_EQ(tool.toolFolder, tool.workFolder);
    EXPECT_EQ(tool.program, tool.toolFolder + QStringLiteral("/sox"));
    for (const CarriedFile& file : kCarriedFiles) {
        const QString path = tool.toolFolder + QLatin1Char('/') + QLatin1String(file.fileName);
        EXPECT_EQ(test::ReadBytes(path), LoadCustomResource(file.resourceId)) << file.fileName;
    }
    // The tool folder comes first in LD_LIBRARY_PATH, so the carried libsox and libz are found
    // before any system copy.
    EXPECT_TRUE(
        tool.environment.value(QStringLiteral("LD_LIBRARY_PATH")).startsWith(tool.toolFolder));
    EXPECT_FALSE(tool.environment.contains(QStringLiteral("SOX_OPTS")));
    // With a temporary folder that may run programs, the cache folder is never created.
    EXPECT_FALSE(QFileInfo::exists(t.environment.CacheFolder())) << "no need for the cache";

    // The prepared tool runs as it is.
    QProcess sox;
    sox.setProcessEnvironment(tool.environment);
    const QString output = tool.workFolder + QStringLiteral("/out.wav");
    // SoxArguments gives the reduction's command line; the two-channel source must come out with
    // one channel.
    sox.start(tool.program, SoxArguments(source, output));
    ASSERT_TRUE(sox.waitForFinished(-1));
    EXPECT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();
    EXPECT_EQ(test::ChannelCount(output), 1);

    // RemoveTool deletes the carried files only; the copy the tool wrote into the same folder
    // stays.
    RemoveTool(tool);
    EXPECT_EQ(QDir(tool.workFolder).entryList(QDir::Files), QStringList{QStringLiteral("out.wav")})
        << "the tool's files go, the copies stay";
}

// Covers every outcome: a new file is written; an existing file keeps its longer old bytes; a
// folder stays a folder; a missing parent folder throws PlatformError.
TEST(CarriedTool, SaveBytesToFileWritesOnlyWhereNothingIs) {
    test::Sandbox box;
    const QString fresh = box.Path(QStringLiteral("fresh"));
    SaveBytesToFile("new bytes", fresh);
    EXPECT_EQ(test::ReadBytes(fresh), QByteArray("new bytes"));

    const QString existing = box.MakeFile(QStringLiteral("existing"), "old, longer bytes");
    SaveBytesToFile("new", existing);
    EXPECT_EQ(test::ReadBytes(existing), QByteArray("old, longer bytes"));

    const QString folder = box.MakeFolder(QStringLiteral("folder"));
    SaveBytesToFile("new", folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    EXPECT_THROW(SaveBytesToFile("new", box.Path(QStringLiteral("no/such/folder/file"))),
                 PlatformError);
}

// The read-only file goes too, since on Linux removing a file depends on its folder's permissions,
// not the file's own.
TEST(CarriedTool, DeleteTempFileRemovesWhatItCanAndNeverComplains) {
    test::Sandbox box;
    const QString plain = box.MakeFile(QStringLiteral("plain"));
    const QString readOnly = box.MakeFile(QStringLiteral("read-only"));
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    const QString folder = box.MakeFolder(QStringLiteral("folder"));

    for (const QString& path : {plain, readOnly}) {
        DeleteTempFile(path);
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    // A missing path, an empty path and a folder each pass without an exception, and the folder is
    // left in place.
    DeleteTempFile(box.Path(QStringLiteral("missing")));
    DeleteTempFile(QString());
    DeleteTempFile(folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(WorkFolder, IsThisProgramsOwnFolderInAPrivateFolderOfThisUser) {
    test::Sandbox box;
    const QString temp = box.MakeFolder(QStringLiteral("temp"));
    ::umask(022);
    const QString work = PrepareWorkFolder(temp);
    // The private folder is "quenlyte-" plus the effective user id, e.g. TEMP/quenlyte-1000 for
    // user 1000. The work folder inside it starts with the process id and a dash, e.g. "4321-...".
    const QString privateFolder =
        temp + QStringLiteral("/quenlyte-") + QString::number(::geteuid());
    EXPECT_EQ(QFileInfo(work).absolutePath(), privateFolder);
    EXPECT_TRUE(
        QFileInfo(work).fileName().startsWith(QString::number(::getpid()) + QLatin1Char('-')));
    for (const QString& folder : {privateFolder, work}) {
        struct stat st {};
        // lstat, not stat, so a symbolic link in place of either folder shows as a link and fails
        // S_ISDIR.
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_EQ(PrepareWorkFolder(temp), work) << "the same program keeps its folder";

    QDir(work).removeRecursively();
    // The process id is unchanged, so the new folder differs from the old one only after the dash.
    const QString again = PrepareWorkFolder(temp);
    EXPECT_NE(again, work) << "a vanished folder is made anew";
    EXPECT_TRUE(QFileInfo(again).isDir());
}

// Each case leaves TEMP/quenlyte-UID unusable, and PrepareWorkFolder must throw PlatformError;
// cases marked needsRoot are skipped without root.
TEST(WorkFolder, RefusesAFolderOthersCouldHavePreparedOrUse) {
    struct Case {
        const char* what;
        std::function<QString(test::Sandbox&)> arrange;  // returns the temporary folder
        bool needsRoot;
    };
    const QString name = QStringLiteral("quenlyte-") + QString::number(::geteuid());
    // Makes TEMP/quenlyte-UID with the given mode and returns TEMP. Modes 0777 and 0740 both open
    // the folder to users other than its owner.
    auto folderWithMode = [&](test::Sandbox& box, mode_t mode) -> QString {
        const QString work = box.MakeFolder(QStringLiteral("temp/") + name);
        ::chmod(QFile::encodeName(work).constData(), mode);
        return box.Path(QStringLiteral("temp"));
    };
    const Case cases[] = {
        {"a symbolic link",
         [&](test::Sandbox& box) -> QString {
             // The expected name becomes a link to another folder the test made, so the link's
             // target is not the private folder the program would create.
             QFile::link(box.MakeFolder(QStringLiteral("elsewhere")),
                         box.MakeFolder(QStringLiteral("temp")) + QLatin1Char('/') + name);
             return box.Path(QStringLiteral("temp"));
         },
         false},
        {"writable by others",
         [&](test::Sandbox& box) -> QString { return folderWithMode(box, 0777); }, false},
        {"readable by the group",
         [&](test::Sandbox& box) -> QString { return folderWithMode(box, 0740); }, false},
        {"a plain file",
         [&](test::Sandbox& box) -> QString {
             box.MakeFile(QStringLiteral("temp/") + name);
             return box.Path(QStringLiteral("temp"));
         },
         false},
        {"below a plain file",
         [](test::Sandbox& box) -> QString {
             // A path below a regular file cannot be created.
             return box.MakeFile(QStringLiteral("plain")) + QStringLiteral("/temp");
         },
         false},
        {"a temporary folder that does not exist",
         [](test::Sandbox& box) -> QString { return box.Path(QStringLiteral("none")); }, false},
        {"no temporary folder at all", [](test::Sandbox&) -> QString { return QString(); }, false},
        {"owned by another user",
         [&](test::Sandbox& box) -> QString {
             const QString temp = folderWithMode(box, 0700);
             // Giving the folder to user and group 65534 needs root, hence needsRoot.
             EXPECT_EQ(::chown(QFile::encodeName(temp + QLatin1Char('/') + name).constData(), 65534,
                               65534),
                       0);
             return temp;
         },
         true},
    };
    for (const Case& c : cases) {
        // Without root the chown case cannot be arranged, so it is skipped.
        if (c.needsRoot && ::geteuid() != 0) continue;
        test::Sandbox box;
        const QString temp = c.arrange(box);
        EXPECT_THROW(PrepareWorkFolder(temp), PlatformError) << c.what;
    }
}

// Apart from the runtime, every library ldd resolves for the prepared tool must lie in the tool
// folder. Their count plus one, for the program, equals the carried files: with three carried
// files, exactly two libraries.
TEST(CarriedTool, EveryLibraryOfTheToolBeyondTheRuntimeResolvesIntoItsFolder) {
    test::TestServices t;
    const PreparedTool tool = PrepareTool(t.environment);
    const std::map<QString, QString> resolved = Resolved(tool.program, tool.environment);
    ASSERT_FALSE(resolved.empty());
    int carried = 0;
    for (const auto& [name, path] : resolved) {
        if (IsRuntime(name)) continue;
        ++carried;
        EXPECT_EQ(QFileInfo(path).absolutePath(), tool.toolFolder) << name.toStdString();
    }
    EXPECT_EQ(static_cast<std::size_t>(carried) + 1, kCarriedFiles.size())
        << "every carried library is one the tool loads";
}

TEST(CarriedTool, ReducesOnASystemWithoutSox) {
    // The helper's --hide uses unshare and bind mounts, which need root.
    if (::geteuid() != 0) GTEST_SKIP() << "hiding the system's sox needs root (a mount namespace)";
    test::TestServices t;
    const QString source = t.sandbox.MakeWav(QStringLiteral("in/a.wav"), 2);
    const QString copy = t.sandbox.Path(QStringLiteral("copy.wav"));
    // The system's sox, every library it loads beyond the runtime, and SoX's plug-in folder.
    const QString sox =
        QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sox"))).canonicalFilePath();
    QStringList hidden{sox};
    for (const auto& [name, path] : Resolved(sox, QProcessEnvironment::systemEnvironment())) {
        if (IsRuntime(name)) continue;
        hidden << QFileInfo(path).canonicalFilePath();
        // Beside a resolved libsox, its sibling "sox" folder is hidden too. The helper skips any
        // path that does not exist.
        if (name.startsWith(QStringLiteral("libsox.")))
            hidden << QFileInfo(path).absolutePath() + QStringLiteral("/sox");
    }
    // At least as many paths are hidden as the program carries, e.g. sox, libsox and libz.
    ASSERT_GE(hidden.size(), static_cast<qsizetype>(kCarriedFiles.size()));
    // The helper treats argv[6] == "--hide" with more than seven arguments as a request to cover
    // every path after the empty file and the empty folder, a folder with the empty folder and a
    // file with the empty file.
    QStringList args{QStringLiteral("reduce"),
                     t.environment.TempFolder(),
                     t.environment.CacheFolder(),
                     source,
                     copy,
                     QStringLiteral("--hide"),
                     t.sandbox.MakeFile(QStringLiteral("empty"), QByteArray()),
                     t.sandbox.MakeFolder(QStringLiteral("empty-folder"))};
    QString output;
    const int status = test::RunProgram(kHelper, args + hidden, &output);
    // The helper prints "cannot hide" and exits with 3 when unshare or a mount fails, so the test
    // is skipped and not failed.
    if (status == 3) GTEST_SKIP() << "no private mount namespace here: " << output.toStdString();
    // After hiding, the helper runs "sox --version" and prints "system sox hidden" when it does
    // not run to a normal exit with status 0.
    EXPECT_TRUE(output.contains(QStringLiteral("system sox hidden"))) << output.toStdString();
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(test::ChannelCount(copy), 1);
}

// RunProgram blocks, so the helper reduces another file from start to end while this run is
// showing "Processing: a.wav". Both programs use the same temporary and cache folders.
TEST(CarriedTool, TwoProgramsReduceAtOnceWithTheSameTemporaryFolder) {
    test::TestServices t;
    RunParts mine(t);
    for (const char* name : {"a.wav", "b.wav"})
        mine.files.Append(t.sandbox.MakeWav(QStringLiteral("in/") + QLatin1String(name), 2));
    const QString other = t.sandbox.MakeWav(QStringLiteral("other.wav"), 2);
    const QString copy = t.sandbox.Path(QStringLiteral("other-copy.wav"));
    // While this run works on a.wav, another program runs from start to end on the same
    // folders, and ends.
    QString helperOutput;
    int helperStatus = -1;
    // Only the first file's progress text starts the helper, so it runs once, in the middle of
    // this run.
    mine.bar.onText = [&](const QString& text) {
        if (text != QStringLiteral("Processing: a.wav")) return;
        helperStatus = test::RunProgram(kHelper,
                                        {QStringLiteral("reduce"), t.environment.TempFolder(),
                                         t.environment.CacheFolder(), other, copy},
                                        &helperOutput);
    };

    test::ClickAndWait(mine.run);

    EXPECT_EQ(helperStatus, 0) << helperOutput.toStdString();
    EXPECT_EQ(test::ChannelCount(copy), 1);
    ASSERT_EQ(mine.host.record.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(mine.host.record.RowAt(i).Failed()) << mine.ToolTip(i).toStdString();
        // mColFiles holds each row's reduced copy; each must have one channel.
        EXPECT_EQ(test::ChannelCount(mine.host.record.mColFiles[i]), 1);
    }
    EXPECT_TRUE(t.dialogs.boxes.empty());
    // The other program's folder went with it; this one's stays while it runs.
    const QString privateFolder =
        QFileInfo(PrepareWorkFolder(t.environment.TempFolder())).absolutePath();
    // Only one subfolder is left in the private folder: this process's own. The helper's folder
    // went when it ended.
    EXPECT_EQ(QDir(privateFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(PrepareWorkFolder(t.environment.TempFolder())).fileName()});
}

// In "hold" mode the helper prints its work folder and waits until its standard input closes, so
// each process's life is under the test's control.
TEST(WorkFolder, AnEndedProgramsFolderIsRemovedALivingOnesNever) {
    test::TestServices t;
    const QString temp = t.environment.TempFolder();
    auto start = [&](QProcess& helper) {
        helper.start(kHelper, {QStringLiteral("hold"), temp});
        // Up to ten seconds for the helper to print its folder's path.
        EXPECT_TRUE(helper.waitForReadyRead(10000));
        return QString::fromLocal8Bit(helper.readLine()).trimmed();
    };
    QProcess killed, living, ending;
    const QString killedFolder = start(killed);
    const QString livingFolder = start(living);
    const QString endingFolder = start(ending);
    for (const QString& folder : {killedFolder, livingFolder, endingFolder}) {
        ASSERT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        // Each folder gets a file, so removal must handle a folder that is not empty.
        QFile file(folder + QStringLiteral("/rtanek12345678.wav"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Three processes, three different folders.
    EXPECT_EQ(QSet<QString>({killedFolder, livingFolder, endingFolder}).size(), 3);

    // A killed process cannot remove its own folder, so the folder stays until someone else clears
    // it.
    killed.kill();  // kill -9: no chance to clean up
    killed.waitForFinished();
    EXPECT_TRUE(QFileInfo(killedFolder).isDir());
    // Closing stdin ends the helper's read loop, so it returns and ends normally.
    ending.closeWriteChannel();  // ends normally
    EXPECT_TRUE(ending.waitForFinished(10000));
    EXPECT_FALSE(QFileInfo::exists(endingFolder)) << "a program removes its own folder at its end";

    // The killed process's folder goes; the living process's folder and its one file stay
    // untouched.
    RemoveLeftoverWorkFolders(temp);
    EXPECT_FALSE(QFileInfo::exists(killedFolder));
    EXPECT_EQ(FilesBelow(livingFolder),
              QStringList{livingFolder + QStringLiteral("/rtanek12345678.wav")});
    // Preparing this program's own folder removes leftovers the same way.
    QDir().mkpath(QFileInfo(livingFolder).absolutePath() + QStringLiteral("/1-abcdef/sub"));
    const QString mine = PrepareWorkFolder(temp);
    EXPECT_FALSE(
        QFileInfo::exists(QFileInfo(livingFolder).absolutePath() + QStringLiteral("/1-abcdef")));
    EXPECT_TRUE(QFileInfo(livingFolder).isDir());
    // This process has another id than the living helper, so its folder differs.
    EXPECT_NE(mine, livingFolder);
    living.closeWriteChannel();
    EXPECT_TRUE(living.waitForFinished(10000));
}

// With a noexec temporary folder, the tool must run from the cache folder. When the cache folder
// is noexec too, there is one message box and every row fails with its reason.
TEST(CarriedTool, WhereTheTemporaryFolderMayNotRunProgramsTheToolRunsFromTheCacheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "a noexec mount needs root";
    struct Case {
        const char* what;
        bool cacheNoexec;
    };
    for (const Case c :
         {Case{"cache folder usable", false}, Case{"cache folder noexec too", true}}) {
        SCOPED_TRACE(c.what);
        test::TestServices t;
        // mode=1777 sets the tmpfs root's permissions to world-writable with the sticky bit.
        const TmpfsMount temp(t.environment.TempFolder(), QStringLiteral("noexec,mode=1777"));
        if (!temp.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
        std::unique_ptr<TmpfsMount> cache;
        if (c.cacheNoexec) {
            cache = std::make_unique<TmpfsMount>(t.environment.CacheFolder(),
                                                 QStringLiteral("noexec,mode=0700"));
            if (!cache->mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
        }
        RunParts run(t);
        for (const char* name : {"a.wav", "b.wav"})
            run.files.Append(t.sandbox.MakeWav(QStringLiteral("in/") + QLatin1String(name), 2));
        QStringList toolFiles;
        // Lists the cache folder while a file is being processed, when the tool is in place there.
        run.bar.onText = [&](const QString& text) {
            if (text.startsWith(QStringLiteral("Processing: ")))
                toolFiles = FilesBelow(t.environment.CacheFolder());
        };

        test::ClickAndWait(run.run);

        ASSERT_EQ(run.host.record.Count(), 2);
        if (!c.cacheNoexec) {
            EXPECT_TRUE(t.dialogs.boxes.empty()) << t.dialogs.BoxTexts().join(u'\n').toStdString();
            for (int i = 0; i < 2; ++i) {
                EXPECT_FALSE(run.host.record.RowAt(i).Failed()) << run.ToolTip(i).toStdString();
                EXPECT_EQ(QFileInfo(run.host.record.mColFiles[i]).absolutePath(),
                          PrepareWorkFolder(t.environment.TempFolder()))
                    << "the copies still go to the temporary folder";
            }
            // During the run the cache folder held the carried files and nothing else.
            EXPECT_EQ(static_cast<std::size_t>(toolFiles.size()), kCarriedFiles.size());
            EXPECT_TRUE(FilesBelow(t.environment.CacheFolder()).isEmpty())
                << "the tool is gone after the run";
            // Only the two copies are in the temporary folder, so no part of the tool was written
            // there.
            EXPECT_EQ(FilesBelow(t.environment.TempFolder()).size(), 2) << "only the two copies";
        } else {
            // Said once, in plain words; every row names the same reason.
            ASSERT_EQ(t.dialogs.boxes.size(), 1u);
            const QString& text = t.dialogs.boxes[0].text;
            EXPECT_TRUE(
                text.startsWith(QStringLiteral("No file can be reduced: the system does not allow "
                                               "programs to run from the temporary folder")))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("at line 114"))) << text.toStdString();
            for (int i = 0; i < 2; ++i) {
                EXPECT_TRUE(run.host.record.RowAt(i).Failed());
                // Each row's tool tip is the start of the box's text, so all rows give the same
                // reason.
                EXPECT_TRUE(text.startsWith(run.ToolTip(i))) << run.ToolTip(i).toStdString();
            }
            EXPECT_TRUE(FilesBelow(t.environment.TempFolder()).isEmpty());
            EXPECT_TRUE(FilesBelow(t.environment.CacheFolder()).isEmpty());
        }
    }
}

TEST(CarriedTool, AFullDiskIsReportedWithItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "a small tmpfs needs root";
    test::TestServices t;
    // 256 KiB is the limit for the temporary folder; the run must report the failure once, with
    // its cause, on the box and on the row.
    const TmpfsMount temp(t.environment.TempFolder(), QStringLiteral("size=256k,mode=1777"));
    if (!temp.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    RunParts run(t);
    run.files.Append(t.sandbox.MakeWav(QStringLiteral("in/a.wav"), 2));

    test::ClickAndWait(run.run);

    ASSERT_EQ(t.dialogs.boxes.size(), 1u);
    const QString& text = t.dialogs.boxes[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("No space left on device: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("at line 114"))) << text.toStdString();
    ASSERT_EQ(run.host.record.Count(), 1);
    EXPECT_TRUE(run.host.record.RowAt(0).Failed());
    EXPECT_TRUE(run.ToolTip(0).startsWith(QStringLiteral("No space left on device: ")));
    // No part of the tool that was written before the disk filled remains.
    EXPECT_TRUE(FilesBelow(t.environment.TempFolder()).isEmpty()) << "no part of the tool stays";
}

}  // namespace
}  // namespace quenlyte
