/*
 * Implements the error trap. Each step or test runs inside a catch-all, and a failure becomes a
 * description. The description is formatted with the handler's location and the step's label, then
 * shown in a warning box through IDialogs before the caller goes on.
 */
#include "base/ErrorTrap.h"

#include <exception>

#include "base/Contact.h"
#include "platform/PlatformError.h"

namespace quenlyte {

QString Form1Location() { return QStringLiteral("in Tolvane2021/08/31.Form1."); }
QString Form2Location() { return QStringLiteral("in Tolvane2021/08/31.Form2."); }

const QString ErrorTrap::kCaption = QStringLiteral("Application Error");

ErrorTrap::ErrorTrap(IDialogs& dialogs, QString location)
    : mDialogs(dialogs), mLocation(std::move(location)) {}

QString CurrentExceptionDescription() {
    try {
        // Rethrowing the active exception lets the catch clauses pick the text: a PlatformError's
        // description, a standard exception's what() text, or a fixed fallback. With no exception
        // active, a bare throw calls std::terminate.
        throw;
    } catch (const PlatformError& error) {
        return error.Description();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unexpected error");
    }
}

bool ErrorTrap::Step(int label, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        // Report blocks until the box is closed, and only then does Step return false.
        Report(CurrentExceptionDescription(), label);
        return false;
    }
}

bool ErrorTrap::TestOrTrue(int label, const std::function<bool()>& test) {
    try {
        return test();
    } catch (...) {
        Report(CurrentExceptionDescription(), label);
        return true;
    }
}

QString ErrorTrap::ReportText(const QString& description, const QString& location, int label) {
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(label) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + contact::kSupportEmail;
}

void ErrorTrap::Report(const QString& description, int label) {
    mDialogs.MessageBox(ReportText(description, mLocation, label), style::kWarning, kCaption);
}

}  // namespace quenlyte
