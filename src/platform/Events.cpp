#include "platform/Events.h"

#include <QCoreApplication>

namespace quenlyte {

void PumpEvents() { QCoreApplication::processEvents(); }

void WaitForEvents() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

}  // namespace quenlyte
