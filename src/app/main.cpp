#include <QApplication>

#include "app/Form1.h"
#include "base/Services.h"
#include "widgets/WindowSupport.h"
#include "platform/Environment.h"
#include "platform/QtDialogs.h"
#include "platform/QtShell.h"
#include "platform/Random.h"
#include "platform/Settings.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenlyte"));
    QApplication::setOrganizationName(QStringLiteral("Brennwick"));
    QApplication::setQuitOnLastWindowClosed(false);  // the windows say when the program ends

    quenlyte::QtDialogs dialogs;
    quenlyte::QtShell shell;
    quenlyte::SystemRandom random;
    quenlyte::SettingsStore settings;
    quenlyte::Environment environment = quenlyte::Environment::FromSystem();
    quenlyte::Services services{dialogs, shell, random, settings, environment};

    quenlyte::Form1 form(services);
    QObject::connect(&form, &quenlyte::Form1::ProgramEnded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.Form_Load();
    quenlyte::CentreOnScreen(&form);
    form.show();
    return QApplication::exec();
}
