/*
 * Tests that ProgressBar keeps a value exactly as given while showing it rounded and clamped to
 * 0..100, and shows its caption unchanged. It also tests that several changes made in one frame
 * produce a single repaint, and only after that frame.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>

#include "widgets/ProgressBar.h"

namespace quenlyte {
namespace {

TEST(ProgressBar, ShowsTheRoundedValueWithinItsRangeAndTheCaptionAsWritten) {
    ProgressBar bar;
    bar.resize(400, 27);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(bar.text(), QStringLiteral("Progress Bar"));

    struct Case {
        double value;
        int shown;
    };
    // Traced cases: 37.5 rounds up to 38 (set twice, to cover an unchanged value); 0.4 gives 0;
    // 250 is capped at 100; -5 is raised to 0; 99.6 gives 100; one third of 100 gives 33.
    const Case cases[] = {{37.5, 38}, {37.5, 38},  {0.4, 0},       {250, 100},
                          {-5, 0},    {99.6, 100}, {100.0 / 3, 33}};
    for (const Case& c : cases) {
        bar.SetValue(c.value);
        EXPECT_EQ(bar.Value(), c.value);  // kept as given
        EXPECT_EQ(bar.value(), c.shown) << c.value;
    }
    bar.SetText(QStringLiteral("Processing: 50% off.wav"));
    EXPECT_EQ(bar.Text(), QStringLiteral("Processing: 50% off.wav"));
    EXPECT_EQ(bar.text(), QStringLiteral("Processing: 50% off.wav"));
}

// Changes are painted once, with the next frame, not at once nor each: a run over many
// files paints the bar at most once a frame.
TEST(ProgressBar, PaintsChangesOnceAFrame) {
    // The filter counts Paint events and returns false, so the bar still receives them.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    ProgressBar bar;
    bar.resize(400, 27);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // Paints caused by showing the bar are flushed before the counter is installed, so they are
    // not counted.
    QCoreApplication::processEvents();
    bar.installEventFilter(&counter);

    for (double value : {10.0, 50.0, 90.0}) {
        bar.SetValue(value);
        bar.SetText(QStringLiteral("Processing: ") + QString::number(value));
    }
    // Three values and three captions have been set, and none of them painted synchronously.
    EXPECT_EQ(counter.paints, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0) << "not before the frame is over";
    // Waiting 60 ms lets timers fire and events run; the six changes must give exactly one paint,
    // and that paint must show the last value.
    QTest::qWait(60);
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(bar.value(), 90);
    EXPECT_TRUE(bar.updatesEnabled());
}

}  // namespace
}  // namespace quenlyte
