#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "base/Paths.h"
#include "platform/PlatformError.h"
#include "reduce/CarriedTool.h"
#include "reduce/FileReduction.h"
#include "reduce/WorkFolder.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

TEST(CarriedTool, ResourcesHoldTheInstalledToolByteForByte) {
    const char* installed[] = {QUENLYTE_CARRIED_101, QUENLYTE_CARRIED_102, QUENLYTE_CARRIED_103};
    for (std::size_t i = 0; i < kCarriedFiles.size(); ++i) {
        const QByteArray bytes = LoadCustomResource(kCarriedFiles[i].resourceId);
        EXPECT_GT(bytes.size(), 1000) << kCarriedFiles[i].fileName;
        EXPECT_EQ(bytes, test::ReadBytes(QString::fromUtf8(installed[i])))
            << kCarriedFiles[i].fileName;
    }
    try {
        LoadCustomResource(104);
        ADD_FAILURE() << "no resource 104";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Number(), 326);
    }
}

TEST(CarriedTool, PrepareToolWritesARunnableToolIntoThisProgramsOwnFolder) {
    test::TestServices t;
    const QString source = t.sandbox.MakeWav(QStringLiteral("in/a.wav"), 2);
    qputenv("SOX_OPTS", "--version");
    const PreparedTool tool = PrepareTool(t.environment);
    qunsetenv("SOX_OPTS");

    EXPECT_EQ(tool.workFolder, PrepareWorkFolder(t.environment.TempFolder()));
    EXPECT_EQ(tool.toolFolder, tool.workFolder);
    EXPECT_EQ(tool.program, tool.toolFolder + QStringLiteral("/sox"));
    for (const CarriedFile& file : kCarriedFiles) {
        const QString path = tool.toolFolder + QLatin1Char('/') + QLatin1String(file.fileName);
        EXPECT_EQ(test::ReadBytes(path), LoadCustomResource(file.resourceId)) << file.fileName;
    }
    EXPECT_TRUE(
        tool.environment.value(QStringLiteral("LD_LIBRARY_PATH")).startsWith(tool.toolFolder));
    EXPECT_FALSE(tool.environment.contains(QStringLiteral("SOX_OPTS")));
    EXPECT_FALSE(QFileInfo::exists(t.environment.CacheFolder())) << "no need for the cache";

    // The prepared tool runs as it is.
    QProcess sox;
    sox.setProcessEnvironment(tool.environment);
    const QString output = tool.workFolder + QStringLiteral("/out.wav");
    sox.start(tool.program, SoxArguments(source, output));
    ASSERT_TRUE(sox.waitForFinished(-1));
    EXPECT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();
    EXPECT_EQ(test::ChannelCount(output), 1);

    RemoveTool(tool);
    EXPECT_EQ(QDir(tool.workFolder).entryList(QDir::Files), QStringList{QStringLiteral("out.wav")})
        << "the tool's files go, the copies stay";
}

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
    const QString privateFolder =
        temp + QStringLiteral("/quenlyte-") + QString::number(::geteuid());
    EXPECT_EQ(QFileInfo(work).absolutePath(), privateFolder);
    EXPECT_TRUE(
        QFileInfo(work).fileName().startsWith(QString::number(::getpid()) + QLatin1Char('-')));
    for (const QString& folder : {privateFolder, work}) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    EXPECT_EQ(PrepareWorkFolder(temp), work) << "the same program keeps its folder";

    QDir(work).removeRecursively();
    const QString again = PrepareWorkFolder(temp);
    EXPECT_NE(again, work) << "a vanished folder is made anew";
    EXPECT_TRUE(QFileInfo(again).isDir());
}

TEST(WorkFolder, RefusesAFolderOthersCouldHavePreparedOrUse) {
    struct Case {
        const char* what;
        std::function<QString(test::Sandbox&)> arrange;  // returns the temporary folder
        bool needsRoot;
    };
    const QString name = QStringLiteral("quenlyte-") + QString::number(::geteuid());
    auto folderWithMode = [&](test::Sandbox& box, mode_t mode) -> QString {
        const QString work = box.MakeFolder(QStringLiteral("temp/") + name);
        ::chmod(QFile::encodeName(work).constData(), mode);
        return box.Path(QStringLiteral("temp"));
    };
    const Case cases[] = {
        {"a symbolic link",
         [&](test::Sandbox& box) -> QString {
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
             return box.MakeFile(QStringLiteral("plain")) + QStringLiteral("/temp");
         },
         false},
        {"a temporary folder that does not exist",
         [](test::Sandbox& box) -> QString { return box.Path(QStringLiteral("none")); }, false},
        {"no temporary folder at all", [](test::Sandbox&) -> QString { return QString(); }, false},
        {"owned by another user",
         [&](test::Sandbox& box) -> QString {
             const QString temp = folderWithMode(box, 0700);
             EXPECT_EQ(::chown(QFile::encodeName(temp + QLatin1Char('/') + name).constData(), 65534,
                               65534),
                       0);
             return temp;
         },
         true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) continue;
        test::Sandbox box;
        const QString temp = c.arrange(box);
        EXPECT_THROW(PrepareWorkFolder(temp), PlatformError) << c.what;
    }
}

}  // namespace
}  // namespace quenlyte
