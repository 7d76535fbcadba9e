// The least a run can do and still do what quenlyte-cli must do per file: a runner with
// none of the program's bookkeeping (no target rules, no judgement of the copy, no records).
// It starts `sox SRC -c 1 TEMP/NAME` for every .wav in a folder, as many at once as asked,
// and moves each copy into the output folder when its SoX ends. Steps can be added one by
// one, to see what each costs against `xargs -P`:
//   look       every source's samples are read once before its SoX starts (the program's
//              own look, done for the next file while SoX works on others)
//   writeback  each saved copy is sent on to the disk at once (not waited for)
//   sync       the output folder's file system is synced once at the end
// Usage: required_work_bench IN OUT TEMP JOBS [look] [writeback] [sync]
#include "reduce/ChannelLook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr,
                     "usage: required_work_bench IN OUT TEMP JOBS [look] [writeback] [sync]\n");
        return 2;
    }
    const QString in = args[1];
    const QString out = args[2];
    const QString temp = args[3];
    const int jobs = args[4].toInt();
    const bool look = args.contains(QStringLiteral("look"));
    const bool writeback = args.contains(QStringLiteral("writeback"));
    const bool sync = args.contains(QStringLiteral("sync"));

    const QStringList names = QDir(in).entryList({QStringLiteral("*.wav")}, QDir::Files,
                                                 QDir::Name);
    std::deque<QString> ready;  // looked at (when asked), waiting for a free job
    int next = 0;
    int running = 0;
    auto plan = [&] {
        while (static_cast<int>(ready.size()) < jobs && next < names.size()) {
            const QString name = names[next++];
            if (look) quenlyte::LookAtChannels(in + QLatin1Char('/') + name, -1);
            ready.push_back(name);
        }
    };
    std::function<void()> launch = [&] {
        while (running < jobs && !ready.empty()) {
            const QString name = ready.front();
            ready.pop_front();
            const QString copy = temp + QLatin1Char('/') + name;
            const QString target = out + QLatin1Char('/') + name;
            auto* sox = new QProcess(&app);
            sox->setStandardInputFile(QProcess::nullDevice());
            sox->setStandardOutputFile(QProcess::nullDevice());
            QObject::connect(sox, &QProcess::finished, &app, [&, sox, copy, target] {
                sox->deleteLater();
                --running;
                launch();  // the next SoX first, then this copy is saved
                const QByteArray to = QFile::encodeName(target);
                if (::rename(QFile::encodeName(copy).constData(), to.constData()) != 0) {
                    std::perror("rename");
                    std::exit(1);
                }
                if (writeback) {
                    const int fd = ::open(to.constData(), O_RDONLY | O_CLOEXEC);
                    if (fd >= 0) {
                        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                        ::close(fd);
                    }
                }
                plan();
                if (running == 0 && ready.empty()) {
                    if (sync) {
                        const int fd = ::open(QFile::encodeName(out).constData(),
                                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                        ::syncfs(fd);
                        ::close(fd);
                    }
                    app.quit();
                }
            });
            QObject::connect(sox, &QProcess::errorOccurred, &app, [](QProcess::ProcessError e) {
                if (e != QProcess::FailedToStart) return;
                std::fprintf(stderr, "sox could not be started\n");
                std::exit(1);
            });
            sox->start(QStringLiteral("sox"),
                       {in + QLatin1Char('/') + name, QStringLiteral("-c"), QStringLiteral("1"),
                        copy});
            ++running;
        }
    };
    plan();
    launch();
    plan();
    return running == 0 ? 0 : app.exec();
}
