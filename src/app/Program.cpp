#include "app/Program.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

#include "app/Form1.h"
#include "base/Services.h"
#include "platform/TerminationSignals.h"
#include "reduce/WorkFolder.h"
#include "widgets/WindowSupport.h"

namespace quenlyte {

namespace {

// Once the program is ending, every modal box or dialog is closed as soon as it shows, so
// nothing waits for a person: the handler that showed it goes on as if it was cancelled.
class DialogCloser : public QObject {
public:
    using QObject::QObject;

    static void CloseShown() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (dialog != nullptr && dialog->isVisible()) dialog->reject();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QDialog*>(watched))
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

int RunProgram(QApplication& app, Services& services, const QStringList& startPaths) {
    QApplication::setQuitOnLastWindowClosed(false);  // the windows say when the program ends
    QApplication::setWindowIcon(ApplicationIcon());  // also the icon of every message box
    RemoveLeftoverWorkFolders(services.environment.TempFolder());
    RemoveLeftoverWorkFolders(services.environment.CacheFolder());

    TerminationSignals termination;
    DialogCloser closer;
    bool ending = false;
    Form1 form(services);
    QObject::connect(&form, &Form1::ProgramEnded, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // A termination signal ends the program as closing its window does (a run stops, the
    // copies are deleted), also while a box or dialog waits for a person or the window is
    // still loading: the dialogs are closed and every event loop is left.
    QObject::connect(&termination, &TerminationSignals::Received, &form, [&] {
        if (!ending) app.installEventFilter(&closer);
        ending = true;
        DialogCloser::CloseShown();
        form.CloseProgram();
        QCoreApplication::exit(0);
    });
    // The session manager ends the event loop at the end of a desktop session.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, &Form1::CloseProgram);
    form.Form_Load();
    if (ending) return 0;
    CentreOnScreen(&form);
    form.show();
    if (!startPaths.isEmpty())
        QTimer::singleShot(0, &form, [&form, &startPaths] { form.AddStartPaths(startPaths); });
    return QApplication::exec();
}

}  // namespace quenlyte
