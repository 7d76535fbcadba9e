#pragma once

#include <QString>
#include <functional>

#include "platform/Dialogs.h"

namespace quenlyte {

// The error trap of every handler that does real work. The handler runs its work as
// labelled steps; a step that throws is abandoned, reported once in an "Application
// Error" box naming the handler's location and the step's label, and the handler goes on
// with its next step. A failure inside a routine that a step calls is reported with the
// calling step's label, because the routine's exception surfaces in that step.
//
//   ErrorTrap trap(dialogs, Form1Location() + QStringLiteral("Form_Load "));
//   trap.Step(100, [&] { ApplyMainSkin(); });
//   if (trap.TestOrTrue(106, [&] { return PathExists(cursorFile); })) trap.Step(108, ...);
class ErrorTrap {
public:
    ErrorTrap(IDialogs& dialogs, QString location);

    // Runs one step; returns false when it failed (after the report was closed).
    bool Step(int label, const std::function<void()>& step);

    // Runs a condition test and returns its result; a test that throws is reported and
    // counts as true, so the steps it guards run. Never decide anything that must not
    // happen on a failure with it (a verdict, a delete).
    bool TestOrTrue(int label, const std::function<bool()>& test);

    // The report text for a failure description at a label of a location.
    static QString ReportText(const QString& description, const QString& location, int label);

    static const QString kCaption;  // "Application Error"

private:
    void Report(const QString& description, int label);

    IDialogs& mDialogs;
    QString mLocation;
};

// The start of the location text of every handler of each window; the handler's name and a
// space follow ("in Tolvane2021/08/31.Form1.PushButton2_Click ").
QString Form1Location();
QString Form2Location();

// The description of the exception being handled (call only inside a catch block).
QString CurrentExceptionDescription();

}  // namespace quenlyte
