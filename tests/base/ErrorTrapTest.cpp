/*
 * Checks ErrorTrap, which runs labelled steps and reports any exception through the dialogs. The
 * exact report text is checked, and every failing step gives exactly one box carrying its own
 * label. A failing step stops only its own remaining work, and later steps still run. TestOrTrue
 * treats a condition that throws as true, so the guarded steps after it still run.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/ErrorTrap.h"
#include "platform/PlatformError.h"
#include "support/Fakes.h"

namespace quenlyte {
namespace {

// The fixed closing sentence that ends every report.
const QString kSupport =
    QStringLiteral("Please email screenshot of this message to support@quenlyte.example.com");

TEST(ErrorTrap, ReportTextIsExact) {
    struct Case {
        QString description, location;
        int label;
        QString expected;
    };
    // Each report is the description, then "\r\n", then the location, then "at line" and the
    // label, then "\r\r", then the closing sentence. The third case shows that an empty
    // description leaves the report starting with "\r\n".
    const Case cases[] = {
        {QStringLiteral("File not found"), QStringLiteral("in Tolvane2021/08/31.Form1.Form_Load "),
         130,
         QStringLiteral("File not found\r\nin Tolvane2021/08/31.Form1.Form_Load at line 130\r\r") +
             kSupport},
        {QStringLiteral("Permission denied"),
         QStringLiteral("in Tolvane2021/08/31.Form2.PushButton6_Click "), 136,
         QStringLiteral(
             "Permission denied\r\nin Tolvane2021/08/31.Form2.PushButton6_Click at line 136\r\r") +
             kSupport},
        {QString(), QStringLiteral("in Durnholt2021/08/31.AddFolder.GetSubDirectories2016 "), 100,
         QStringLiteral(
             "\r\nin Durnholt2021/08/31.AddFolder.GetSubDirectories2016 at line 100\r\r") +
             kSupport},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorTrap::ReportText(c.description, c.location, c.label), c.expected) << c.label;
    }
}

TEST(ErrorTrap, EachFailureIsReportedOnceAndTheHandlerGoesOn) {
    test::FakeDialogs dialogs;
    ErrorTrap trap(dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.Form_Load "));
    QStringList ran;
    auto failingRoutine = [] { throw PlatformError(53, QStringLiteral("File not found")); };

    // Steps run in the order given. Step 104 throws inside failingRoutine, so its "rest of 104"
    // entry is never recorded, while 106 and 132 still run.
    trap.Step(100, [&] { ran << QStringLiteral("100"); });
    trap.Step(104, [&] {
        failingRoutine();  // a routine without a trap: reported with this step's label
        ran << QStringLiteral("rest of 104");
    });
    trap.Step(106, [&] { ran << QStringLiteral("106"); });
    trap.Step(130, [&] { throw std::runtime_error("Out of memory"); });
    trap.Step(132, [&] { ran << QStringLiteral("end"); });

    EXPECT_EQ(ran,
              (QStringList{QStringLiteral("100"), QStringLiteral("106"), QStringLiteral("end")}));
    // Both a PlatformError and a std::runtime_error are reported with their message, and the label
    // is the enclosing step's, not one from the routine that threw.
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(
        dialogs.boxes[0].text,
        QStringLiteral("File not found\r\nin Tolvane2021/08/31.Form1.Form_Load at line 104\r\r") +
            kSupport);
    EXPECT_EQ(
        dialogs.boxes[1].text,
        QStringLiteral("Out of memory\r\nin Tolvane2021/08/31.Form1.Form_Load at line 130\r\r") +
            kSupport);
    // Every box shares the same caption and style, whatever kind of exception caused it.
    for (const auto& box : dialogs.boxes) {
        EXPECT_EQ(box.caption, QStringLiteral("Application Error"));
        EXPECT_EQ(box.style, 48);
    }
}

TEST(ErrorTrap, AFailingConditionTestRunsTheGuardedSteps) {
    test::FakeDialogs dialogs;
    ErrorTrap trap(dialogs, QStringLiteral("in Tolvane2021/08/31.Form1.Form_Load "));
    bool guardedRan = false;
    // The condition throws, so TestOrTrue reports it under label 106 and returns true, letting
    // step 108 run.
    if (trap.TestOrTrue(106,
                        []() -> bool { throw PlatformError(5, QStringLiteral("Invalid call")); })) {
        trap.Step(108, [&] { guardedRan = true; });
    }
    EXPECT_TRUE(guardedRan);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QStringLiteral("at line 106")));

    // A test that answers normally decides as usual and reports nothing.
    EXPECT_FALSE(trap.TestOrTrue(110, [] { return false; }));
    // The normally answering test added no box, so the count stays at one.
    EXPECT_EQ(dialogs.boxes.size(), 1u);
}

}  // namespace
}  // namespace quenlyte
