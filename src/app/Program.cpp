#include "app/Program.h"

#include <QApplication>
#include <QTimer>

#include "app/Form1.h"
#include "base/Services.h"
#include "platform/TerminationSignals.h"
#include "reduce/WorkFolder.h"
#include "widgets/WindowSupport.h"

namespace quenlyte {

int RunProgram(QApplication& app, Services& services, const QStringList& startPaths) {
    QApplication::setQuitOnLastWindowClosed(false);  // the windows say when the program ends
    QApplication::setWindowIcon(ApplicationIcon());  // also the icon of every message box
    RemoveLeftoverWorkFolders(services.environment.TempFolder());
    RemoveLeftoverWorkFolders(services.environment.CacheFolder());

    TerminationSignals termination;
    Form1 form(services);
    QObject::connect(&form, &Form1::ProgramEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&termination, &TerminationSignals::Received, &form, &Form1::CloseProgram);
    // The session manager ends the event loop at the end of a desktop session.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, &Form1::CloseProgram);
    form.Form_Load();
    CentreOnScreen(&form);
    form.show();
    if (!startPaths.isEmpty())
        QTimer::singleShot(0, &form, [&form, &startPaths] { form.AddStartPaths(startPaths); });
    return QApplication::exec();
}

}  // namespace quenlyte
