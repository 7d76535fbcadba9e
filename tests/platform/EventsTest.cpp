#include <gtest/gtest.h>

#include <QTimer>

#include "platform/Events.h"

namespace quenlyte {
namespace {

TEST(FramePump, PumpsAtOnceThenAtMostOncePerInterval) {
    int handled = 0;
    auto post = [&] { QTimer::singleShot(0, [&] { ++handled; }); };

    FramePump pump(60 * 60 * 1000);  // an interval no test reaches
    post();
    pump.Pump();
    EXPECT_EQ(handled, 1);  // the first pump runs the waiting events at once
    post();
    pump.Pump();
    pump.Pump();
    EXPECT_EQ(handled, 1);  // within the interval they wait
    post();
    pump.PumpIfOverdue();
    EXPECT_EQ(handled, 1);
    PumpEvents();
    EXPECT_EQ(handled, 3);
    FramePump overdue(60 * 60 * 1000);
    post();
    overdue.PumpIfOverdue();  // a first pump is never early
    EXPECT_EQ(handled, 4);

    FramePump everyTime(0);
    for (int i = 0; i < 3; ++i) {
        post();
        everyTime.Pump();
    }
    EXPECT_EQ(handled, 7);
}

}  // namespace
}  // namespace quenlyte
