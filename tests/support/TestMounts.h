#pragma once

#include <unistd.h>
#include <QFile>
#include <QString>
#include <QStringList>

#include "support/TestSupport.h"

namespace quenlyte::test {

// A mount made for a test and undone when it goes out of scope. Mounting needs root and a
// system that allows it; where it cannot be made, Made() is false and Why() says why, so
// the test skips that case and says so.
class TestMount {
public:
    TestMount() = default;
    ~TestMount() {
        if (!mAt.isEmpty()) RunProgram(QStringLiteral("umount"), {mAt});
        if (!mLoop.isEmpty()) RunProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), mLoop});
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    // folder seen a second time at `at` (an empty folder).
    void Bind(const QString& folder, const QString& at) {
        if (!CanMount()) return;
        if (RunProgram(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, at}) != 0) {
            mWhy = QStringLiteral("mount --bind failed");
            return;
        }
        mAt = at;
    }

    // A new exFAT image file of 16 MiB at `image`, mounted at `at` through FUSE, as a
    // recorder's card is: a real case-insensitive file system.
    void ExfatImage(const QString& image, const QString& at) {
        if (!CanMount()) return;
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(16 << 20)) {
            mWhy = QStringLiteral("cannot make the image");
            return;
        }
        file.close();
        if (RunProgram(QStringLiteral("mkfs.exfat"), {image}) != 0) {
            mWhy = QStringLiteral("mkfs.exfat (exfatprogs) is missing or failed");
            return;
        }
        QString loop;
        if (RunProgram(QStringLiteral("losetup"),
                       {QStringLiteral("-f"), QStringLiteral("--show"), image}, &loop) != 0) {
            mWhy = QStringLiteral("no loop device");
            return;
        }
        mLoop = loop.trimmed();
        if (RunProgram(QStringLiteral("mount.exfat-fuse"), {mLoop, at}) != 0) {
            mWhy =
                QStringLiteral("mount.exfat-fuse (exfat-fuse) is missing or FUSE is not allowed");
            return;
        }
        mAt = at;
    }

    bool Made() const { return !mAt.isEmpty(); }
    const QString& Why() const { return mWhy; }

private:
    bool CanMount() {
        if (::geteuid() != 0) mWhy = QStringLiteral("mounting needs root");
        return mWhy.isEmpty();
    }
    QString mAt, mLoop, mWhy;
};

}  // namespace quenlyte::test
