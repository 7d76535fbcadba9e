#include "reduce/CarriedTool.h"

#include <QFile>

#include "base/SharedRoutines.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"

namespace quenlyte {

namespace {
constexpr int kResourceNotFound = 326;
}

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
    PumpEvents();
    if (PathExists(path)) return;
    fs::WriteNewFile(path, bytes);
}

}  // namespace quenlyte
