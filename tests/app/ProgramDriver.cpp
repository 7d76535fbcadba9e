// The window program as main() runs it (RunProgram), started with a script instead of a
// person: the files given on the command line are listed and "Start Reducing" is pressed.
// Prints "running" once the bar names a file being reduced and "results" once the results
// window shows, so a test can signal it at either point; at its end prints every message box
// ("box: ...") and returns RunProgram's exit code. Message boxes and the shell are stand-ins
// (nobody answers them); everything else is real, with the folders from the environment
// (TEMP, XDG_CACHE_HOME, XDG_CONFIG_HOME).
// With "--box" or "--folder-picker" as its first argument it lists nothing and instead shows
// the real modal message box or folder picker, printing "box" once it is up, for a test that
// signals the program while a box waits for a person; "--box-at-start" shows the box while
// the main window loads (the settings cannot be written), before the window is shown.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <iostream>

#include "app/Form1.h"
#include "app/Program.h"
#include "base/Services.h"
#include "platform/Environment.h"
#include "platform/QtDialogs.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "results/Form2.h"
#include "support/Fakes.h"
#include "widgets/ProgressBar.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenlyte"));
    QApplication::setOrganizationName(QStringLiteral("Brennwick"));
    using namespace quenlyte;
    test::FakeDialogs fakeDialogs;
    QtDialogs realDialogs;
    test::FakeShell shell;
    SystemRandom random;
    SettingsStore settings;
    Environment environment = Environment::FromSystem();
    const QString mode = QApplication::arguments().value(1);
    const bool boxAtStart = mode == QLatin1String("--box-at-start");
    const bool boxMode =
        boxAtStart || mode == QLatin1String("--box") || mode == QLatin1String("--folder-picker");
    IDialogs& dialogs = boxMode ? static_cast<IDialogs&>(realDialogs) : fakeDialogs;
    Services services{dialogs, shell, random, settings, environment};
    const QStringList files = boxMode ? QStringList() : QApplication::arguments().mid(1);
    if (boxAtStart) {
        QTimer::singleShot(300, [] { std::cout << "box" << std::endl; });
    } else if (boxMode) {
        QTimer::singleShot(100, [&] {
            QTimer::singleShot(300, [] { std::cout << "box" << std::endl; });
            if (mode == QLatin1String("--box")) {
                dialogs.MessageBox(QStringLiteral("Waiting for a person"), style::kOkOnly,
                                   QStringLiteral("Quenlyte"));
            } else {
                dialogs.BrowseForFolder(nullptr, QStringLiteral("Please select folder:"),
                                        QDir::homePath());
            }
        });
    }

    bool started = false, running = false, results = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        Form1* form = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<Form1*>(window)) form = found;
        }
        if (form == nullptr) return;
        if (!started && !boxMode) {
            started = true;
            for (const QString& file : files) form->List().Append(file);
            QTimer::singleShot(0, form, [form] { form->Run().PushButton2_Click(); });
        }
        auto* bar = form->findChild<ProgressBar*>(QStringLiteral("ProgressBar1"));
        if (!running && bar && bar->Text().startsWith(QStringLiteral("Processing: "))) {
            running = true;
            std::cout << "running" << std::endl;
        }
        if (!results && form->ResultsWindow() && form->ResultsWindow()->isVisible()) {
            results = true;
            std::cout << "results" << std::endl;
        }
    });
    poll.start(20);

    const int code = RunProgram(app, services);
    for (const auto& box : fakeDialogs.boxes)
        std::cout << "box: " << box.text.toStdString() << '\n';
    std::cout << "ended" << std::endl;
    return code;
}
