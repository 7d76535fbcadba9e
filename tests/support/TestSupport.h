#pragma once

#include <sys/resource.h>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>

#include "base/Services.h"
#include "platform/Environment.h"
#include "platform/Settings.h"
#include "support/Fakes.h"

namespace quenlyte::test {

// A temporary folder with helpers to make real files in it.
class Sandbox {
public:
    Sandbox();
    // Full native path of a name inside the sandbox.
    QString Path(const QString& relative) const;
    // Creates a folder (and its parents); returns its path.
    QString MakeFolder(const QString& relative) const;
    // Writes a file with the given bytes (parents created); returns its path.
    QString MakeFile(const QString& relative, const QByteArray& bytes = QByteArray("x")) const;
    // Makes a real WAV with sox: channels, seconds, bits and rate as given; returns its path.
    QString MakeWav(const QString& relative, int channels = 2, double seconds = 0.2, int bits = 16,
                    int rate = 44100) const;
    const QString& Root() const { return mRoot; }

private:
    QTemporaryDir mDir;
    QString mRoot;
};

// A folder with one of every awkward kind of path: a file, a folder, a dot-file, a
// dot-folder, a broken link, a link to the folder, a named pipe and a name that is not UTF-8.
struct AwkwardTree {
    AwkwardTree();
    // Removes the name that is not UTF-8 itself: the temporary folder cannot.
    ~AwkwardTree();
    AwkwardTree(const AwkwardTree&) = delete;
    AwkwardTree& operator=(const AwkwardTree&) = delete;
    Sandbox box;
    QString file, folder, dotFile, dotFolder, brokenLink, folderLink, fifo;
    QString badName;  // a name that is not valid UTF-8
};

// While it lives, this process may write files of at most `bytes`, as on a full disk;
// this holds for root too, where permissions do not.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
};

// The whole content of a file; empty when it cannot be read.
QByteArray ReadBytes(const QString& path);

// Lets the event loop run until done() says so.
void WaitUntil(const std::function<bool()>& done);

// Runs a program to its end and returns its exit code (-1 when it did not start);
// standard output goes to *output when given.
int RunProgram(const QString& program, const QStringList& args, QString* output = nullptr);

// The number of channels of an audio file, read with soxi (-1 on failure).
int ChannelCount(const QString& path);

// The number of sample frames of an audio file, read with soxi (-1 on failure).
qint64 SampleFrames(const QString& path);

// Fakes for what needs a person or chance, a real settings file and a real environment
// pointing at sandbox folders (program folder "program", temporary folder "temp", cache
// folder "cache", which does not exist until something makes it).
struct TestServices {
    TestServices();

    Sandbox sandbox;
    FakeDialogs dialogs;
    FakeShell shell;
    FakeRandom random;
    SettingsStore settings;
    Environment environment;
    Services services;
};

}  // namespace quenlyte::test
