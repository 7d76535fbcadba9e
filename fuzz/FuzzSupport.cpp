/*
 * Gives the fuzz targets one private scratch folder per process, made on the first path request
 * and removed by an exit handler, plus helpers that write or read a whole file and a failure
 * report that aborts. The folder lies under QUENLYTE_FUZZ_SCRATCH when that is set, otherwise
 * under /dev/shm when it is writable, otherwise under /tmp. Any failure to make the folder, open a
 * file for writing or write to it aborts the process instead of returning.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quenlyte::fuzz {

namespace {

// Empty until the first Folder() call, and empty means no folder exists, so RemoveFolder then does
// nothing.
std::string gFolder;

void RemoveFolder() {
    if (!gFolder.empty()) QDir(QFile::decodeName(gFolder.c_str())).removeRecursively();
}

const std::string& Folder() {
    if (gFolder.empty()) {
        // tools/fuzz.sh names a folder it removes after the run, also after a finding.
        const char* base = std::getenv("QUENLYTE_FUZZ_SCRATCH");
        if (base == nullptr) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/quenlyte-fuzz-XXXXXX";
        // mkdtemp replaces the six Xs in the buffer itself, so pattern holds the real folder name
        // afterwards.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        gFolder = pattern;
        // Registered once, because gFolder is no longer empty after this. std::abort runs no
        // atexit handlers, so after a Fail the folder stays behind.
        std::atexit(RemoveFolder);
    }
    return gFolder;
}

}  // namespace

QString ScratchPath(const char* name) { return QFile::decodeName((Folder() + "/" + name).c_str()); }

void WriteFile(const QString& path, const char* bytes, size_t size) {
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        std::perror("open");
        std::abort();
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. A result
    // of 0 aborts, so a stuck write cannot spin forever.
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0) {
            std::perror("write");
            std::abort();
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    close(fd);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives the same empty array as an empty file.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

void Fail(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
    std::abort();
}

}  // namespace quenlyte::fuzz
