#include "reduce/CarriedTool.h"

#include <QFile>

#include "base/Paths.h"
#include "base/SharedRoutines.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "reduce/WorkFolder.h"

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace quenlyte {

namespace {
constexpr int kResourceNotFound = 326;

QString JoinPath(const QString& folder, const char* name) {
    return fs::Join(folder, QString::fromLatin1(name));
}

void RemoveToolFiles(const QString& folder) {
    if (folder.isEmpty()) return;
    for (const CarriedFile& file : kCarriedFiles) DeleteTempFile(JoinPath(folder, file.fileName));
}

// Writes every carried file into folder (files already there stay as they are), makes the
// program runnable for its owner only, and returns the program's path. On a failure the
// carried files are deleted from folder again.
QString WriteToolFiles(const QString& folder) {
    QString program;
    try {
        for (const CarriedFile& file : kCarriedFiles) {
            const QString path = JoinPath(folder, file.fileName);
            SaveBytesToFile(LoadCustomResource(file.resourceId), path);
            if (!file.isProgram) continue;
            if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadUser |
                                                 QFile::WriteUser | QFile::ExeUser)) {
                throw PlatformError(errors::kPermissionDenied,
                                    QStringLiteral("Permission denied: ") + path);
            }
            program = path;
        }
    } catch (const PlatformError&) {
        RemoveToolFiles(folder);
        throw;
    }
    return program;
}

// Whether the system lets this user start the program; false where the folder's file
// system may not run programs (mounted noexec).
bool MayRun(const QString& program) {
#ifdef Q_OS_WIN
    Q_UNUSED(program);
    return true;
#else
    return ::access(QFile::encodeName(program).constData(), X_OK) == 0;
#endif
}

// SoX started from its folder loads the carried libraries from there, and takes no options
// from the user's environment.
QProcessEnvironment ToolEnvironment(const QString& toolFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SOX_OPTS"));
#ifndef Q_OS_WIN
    const QString searchPath = environment.value(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(
        QStringLiteral("LD_LIBRARY_PATH"),
        searchPath.isEmpty() ? toolFolder : toolFolder + QLatin1Char(':') + searchPath);
#endif
    return environment;
}

#ifndef Q_OS_WIN
// Creates the folder and any missing parents, each private to this user, as the cache
// folder is made where it does not exist yet.
void MakePrivatePath(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native[end] != '/') continue;
        const QByteArray part = native.left(end);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            throw ErrorFromErrno(errno, QFile::decodeName(part));
    }
}

// The tool written into this program's own folder below the cache folder, or the reason
// why that cannot be done, for a person.
QString WriteIntoCacheFolder(PreparedTool& tool, const QString& cacheFolder) {
    if (cacheFolder.isEmpty()) return QStringLiteral("there is no cache folder");
    try {
        MakePrivatePath(cacheFolder);
        const QString folder = PrepareWorkFolder(cacheFolder);
        const QString program = WriteToolFiles(folder);
        if (!MayRun(program)) {
            RemoveToolFiles(folder);
            return QStringLiteral("the system does not allow programs to run from ") + folder +
                   QStringLiteral(" either");
        }
        tool.toolFolder = folder;
        tool.program = program;
        return QString();
    } catch (const PlatformError& error) {
        return error.Description();
    }
}
#endif

}  // namespace

PreparedTool PrepareToolIn(const QString& workFolder, const QString& cacheFolder) {
    PreparedTool tool;
    tool.workFolder = workFolder;
    tool.toolFolder = workFolder;
    tool.program = WriteToolFiles(workFolder);
#ifndef Q_OS_WIN
    if (!MayRun(tool.program)) {
        RemoveToolFiles(workFolder);
        tool.toolFolder.clear();
        tool.program.clear();
        const QString why = WriteIntoCacheFolder(tool, cacheFolder);
        if (!why.isEmpty()) {
            throw PlatformError(
                errors::kPermissionDenied,
                QStringLiteral("No file can be reduced: the system does not allow programs to "
                               "run from the temporary folder (") +
                    workFolder +
                    QStringLiteral("), and the cache folder cannot be used instead: ") + why +
                    QLatin1Char('.'));
        }
    }
#else
    Q_UNUSED(cacheFolder);
#endif
    tool.environment = ToolEnvironment(tool.toolFolder);
    return tool;
}

PreparedTool PrepareTool(const Environment& environment) {
    return PrepareToolIn(PrepareWorkFolder(environment.TempFolder()), environment.CacheFolder());
}

void RemoveTool(const PreparedTool& tool) { RemoveToolFiles(tool.toolFolder); }

QByteArray LoadCustomResource(int id) {
    QFile resource(QStringLiteral(":/CUSTOM/") + QString::number(id));
    if (!resource.open(QIODevice::ReadOnly)) {
        throw PlatformError(kResourceNotFound, QStringLiteral("Resource with identifier '") +
                                                   QString::number(id) +
                                                   QStringLiteral("' not found"));
    }
    return resource.readAll();
}

void SaveBytesToFile(const QByteArray& bytes, const QString& path) {
    if (PathExists(path)) return;
    fs::WriteNewFile(path, bytes);
}

}  // namespace quenlyte
