// Saving N finished copies into one folder the way a save places them, three ways:
//   save_sync_bench none     SOURCES COPIES OUT   new names without any sync (as before)
//   save_sync_bench each     SOURCES COPIES OUT   each copy and its folder entry synced
//   save_sync_bench deferred SOURCES COPIES OUT   one syncfs per file system at the end
// SOURCES holds the recordings (their bits and times are carried), COPIES their one-channel
// copies of the same names; OUT must be empty. Prints the seconds taken.
// bench/save_sync.sh runs them.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

#include "platform/FilePlacement.h"

using namespace quenlyte;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: save_sync_bench none|each|deferred SOURCES COPIES OUT\n");
        return 2;
    }
    const QString how = args[1];
    const QStringList names = QDir(args[2]).entryList(QDir::Files, QDir::Name);
    fs::DeferredSync deferred;
    QElapsedTimer timer;
    timer.start();
    int failed = 0;
    for (const QString& name : names) {
        const QString copy = args[3] + QLatin1Char('/') + name;
        const QString target = args[4] + QLatin1Char('/') + name;
        const QString source = args[2] + QLatin1Char('/') + name;
        fs::PlaceResult result;
        if (how == QLatin1String("each")) {
            result = fs::PlaceCopy(copy, source, target, fs::PlaceMode::NewName, nullptr);
        } else {
            // "none" collects the folders but never syncs them.
            result = fs::PlaceCopy(copy, source, target, fs::PlaceMode::NewName, &deferred);
        }
        if (result.status != fs::PlaceResult::Status::Placed) ++failed;
    }
    if (how == QLatin1String("deferred") && !deferred.SyncAll().isEmpty()) ++failed;
    std::printf("%.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e9);
    return failed == 0 ? 0 : 1;
}
