/*
 * Runs waiting window events, either at once, at most once per interval, or after sleeping.
 */
#include "platform/Events.h"

#include <QCoreApplication>

namespace quenlyte {

void PumpEvents() { QCoreApplication::processEvents(); }

void FramePump::Pump() { PumpAfter(mInterval); }

void FramePump::PumpIfOverdue() { PumpAfter(2 * mInterval); }

void FramePump::PumpAfter(int milliseconds) {
    // The first call pumps at once. With 16 ms, PumpIfOverdue skips after 20 ms and pumps after 32
    // ms.
    if (mLast.isValid() && mLast.elapsed() < milliseconds) return;
    PumpEvents();
    mLast.start();
}

void WaitForEvents() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

}  // namespace quenlyte
