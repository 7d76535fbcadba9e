/*
 * Helpers that make real files for tests and read them back. Sandbox owns a temporary folder and
 * returns native paths inside it. AwkwardTree fills a sandbox with unusual entries. The audio
 * helpers run sox to write files and soxi to read them back, both through RunProgram. TestServices
 * builds the fakes, a real settings file and an environment on sandbox paths, and relies on its
 * members being built in declaration order.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

namespace quenlyte::test {

// Returns at once if done() is already true; otherwise it sleeps in the event loop and checks
// again after each batch of events.
void WaitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The box member is declared first, so it exists before the other members use it. The links and
// the pipe start as bare paths, and the body below creates them with POSIX calls.
AwkwardTree::AwkwardTree()
    : file(box.MakeFile(QStringLiteral("a.wav"))),
      folder(box.MakeFolder(QStringLiteral("sub"))),
      dotFile(box.MakeFile(QStringLiteral(".hidden.wav"))),
      dotFolder(box.MakeFolder(QStringLiteral(".cache"))),
      brokenLink(box.Path(QStringLiteral("broken"))),
      folderLink(box.Path(QStringLiteral("link-to-sub"))),
      fifo(box.Path(QStringLiteral("pipe.wav"))) {
    ::symlink("/nonexistent/target", QFile::encodeName(brokenLink).constData());
    ::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(folderLink).constData());
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    // The name is built from raw bytes because a QString could not hold them unchanged; decodeName
    // then gives tests the closest text form in badName.
    const QByteArray raw = QFile::encodeName(box.Root()) + "/bad\xff\xfe.wav";
    FILE* handle = std::fopen(raw.constData(), "w");
    if (handle) std::fclose(handle);
    badName = QFile::decodeName(raw);
}

AwkwardTree::~AwkwardTree() {
    // The same bytes are rebuilt here, and the file is unlinked before the box member, declared
    // earlier, is destroyed.
    const QByteArray raw = QFile::encodeName(box.Root()) + "/bad\xff\xfe.wav";
    ::unlink(raw.constData());
}

// mRoot is declared after mDir, so the temporary folder already exists when its path is read.
Sandbox::Sandbox() : mRoot(QDir::toNativeSeparators(mDir.path())) {}

QString Sandbox::Path(const QString& relative) const {
    return QDir::toNativeSeparators(mDir.filePath(relative));
}

QString Sandbox::MakeFolder(const QString& relative) const {
    // mkpath also creates missing parents. The path is returned even if creation fails.
    QDir().mkpath(mDir.filePath(relative));
    return Path(relative);
}

QString Sandbox::MakeFile(const QString& relative, const QByteArray& bytes) const {
    const QString path = mDir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The bytes are written only if the file opens; the path is returned either way, so a failure
    // shows up only when the file is used.
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return Path(relative);
}

QString Sandbox::MakeWav(const QString& relative, int channels, double seconds, int bits,
                         int rate) const {
    const QString path = mDir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Here sox synthesizes a 440 Hz sine from no input file (-n). --no-glob makes it take the path
    // literally, even if it contains wildcard characters. The exit code is not checked.
    RunProgram(
        QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-b"),
         QString::number(bits), QStringLiteral("-c"), QString::number(channels),
         QStringLiteral("--no-glob"), path, QStringLiteral("synth"), QString::number(seconds),
         QStringLiteral("sine"), QStringLiteral("440")});
    return Path(relative);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int RunProgram(const QString& program, const QStringList& args, QString* output) {
    QProcess process;
    process.start(program, args);
    // waitForFinished(-1) waits with no time limit; a program that cannot be started yields -1.
    if (!process.waitForStarted() || !process.waitForFinished(-1)) return -1;
    if (output) *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // A crash yields -1 instead of whatever exit code Qt reports.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

namespace {
// The number soxi prints for one of its options, or -1.
qint64 SoxiNumber(const char* option, const QString& path) {
    QString output;
    // The output is trimmed before parsing, so "2\n" gives 2; a nonzero exit or text that is not a
    // number gives -1.
    if (RunProgram(QStringLiteral("soxi"), {QLatin1String(option), path}, &output) != 0) return -1;
    bool ok = false;
    const qint64 number = output.trimmed().toLongLong(&ok);
    return ok ? number : -1;
}
}  // namespace

int ChannelCount(const QString& path) { return static_cast<int>(SoxiNumber("-c", path)); }

qint64 SampleFrames(const QString& path) { return SoxiNumber("-s", path); }

// Members are built in declaration order: sandbox comes first because settings and environment
// need its paths, and services comes last because it takes the other members. The cache folder is
// only named, not created.
TestServices::TestServices()
    : settings(sandbox.Path(QStringLiteral("settings.ini"))),
      environment(sandbox.MakeFolder(QStringLiteral("program")),
                  sandbox.MakeFolder(QStringLiteral("temp")),
                  sandbox.Path(QStringLiteral("cache"))),
      services{dialogs, shell, random, settings, environment} {}

}  // namespace quenlyte::test
