/*
 * Starts the window program. It answers --help and --version before any display is needed, then
 * builds the application and parses the arguments the toolkit left. It warns about start paths
 * that do not exist, composes the real platform services and runs the program until it ends. The
 * parse happens twice because QApplication takes its own options out of the arguments only when it
 * is constructed.
 */
#include <QApplication>
#include <cstdio>

#include "app/Program.h"
#include "app/StartArguments.h"
#include "base/Services.h"
#include "base/SharedRoutines.h"
#include "platform/Environment.h"
#include "platform/Output.h"
#include "platform/QtDialogs.h"
#include "platform/QtShell.h"
#include "platform/Random.h"
#include "platform/Settings.h"

namespace {

// --help and --version are answered before the toolkit starts, so they need no display.
bool AnsweredWithoutWindow(int argc, char* argv[]) {
    QStringList arguments;
    // argv[0] is kept because the parser skips the first word.
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    const quenlyte::StartArguments start = quenlyte::ParseStartArguments(arguments);
    if (start.action == quenlyte::StartArguments::Action::Help) {
        quenlyte::WriteText(stdout, quenlyte::StartHelpText());
        return true;
    }
    if (start.action == quenlyte::StartArguments::Action::Version) {
        quenlyte::WriteText(stdout, quenlyte::StartVersionText(QStringLiteral(QUENLYTE_VERSION)));
        return true;
    }
    // An unknown option is not reported here, since it may be one of the toolkit's own; the second
    // parse, after QApplication has removed those, decides.
    return false;
}
}  // namespace

int main(int argc, char* argv[]) {
    if (AnsweredWithoutWindow(argc, argv)) return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenlyte"));
    QApplication::setOrganizationName(QStringLiteral("Brennwick"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.quenlyte.Quenlyte"));

    // The toolkit has taken its own options out of the arguments; the rest are ours.
    const quenlyte::StartArguments start =
        quenlyte::ParseStartArguments(QCoreApplication::arguments());
    if (start.action == quenlyte::StartArguments::Action::Error) {
        quenlyte::WriteText(stderr,
                            QStringLiteral("quenlyte: ") + start.error +
                                QStringLiteral("\nTry 'quenlyte --help' for more information.\n"));
        // Exit status 2 marks a usage error.
        return 2;
    }
    // A missing path is only warned about: it stays in start.paths and still goes to RunProgram.
    for (const QString& path : start.paths) {
        if (!quenlyte::PathExists(path))
            quenlyte::WriteText(stderr, QStringLiteral("quenlyte: no such file or folder: ") +
                                            path + QLatin1Char('\n'));
    }

    // Services holds references to these locals, so they must outlive RunProgram, which they do as
    // objects of main.
    quenlyte::QtDialogs dialogs;
    quenlyte::QtShell shell;
    quenlyte::SystemRandom random;
    quenlyte::SettingsStore settings;
    quenlyte::Environment environment = quenlyte::Environment::FromSystem();
    quenlyte::Services services{dialogs, shell, random, settings, environment};
    return quenlyte::RunProgram(app, services, start.paths);
}
