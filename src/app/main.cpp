#include <QApplication>

#include "app/Program.h"
#include "base/Services.h"
#include "platform/Environment.h"
#include "platform/QtDialogs.h"
#include "platform/QtShell.h"
#include "platform/Random.h"
#include "platform/Settings.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenlyte"));
    QApplication::setOrganizationName(QStringLiteral("Brennwick"));

    quenlyte::QtDialogs dialogs;
    quenlyte::QtShell shell;
    quenlyte::SystemRandom random;
    quenlyte::SettingsStore settings;
    quenlyte::Environment environment = quenlyte::Environment::FromSystem();
    quenlyte::Services services{dialogs, shell, random, settings, environment};
    return quenlyte::RunProgram(app, services);
}
