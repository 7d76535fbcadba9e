#include "platform/Events.h"

#include <QCoreApplication>

namespace quenlyte {

void PumpEvents() { QCoreApplication::processEvents(); }

}  // namespace quenlyte
