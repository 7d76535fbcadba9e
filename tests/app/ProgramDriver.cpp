// The window program as main() runs it (RunProgram), started with a script instead of a
// person: the files given on the command line are listed and "Start Reducing" is pressed.
// Prints "running" once the bar names a file being reduced and "results" once the results
// window shows, so a test can signal it at either point; at its end prints every message box
// ("box: ...") and returns RunProgram's exit code. Message boxes and the shell are stand-ins
// (nobody answers them); everything else is real, with the folders from the environment
// (TEMP, XDG_CACHE_HOME, XDG_CONFIG_HOME).
#include <QApplication>
#include <QTimer>
#include <iostream>

#include "app/Form1.h"
#include "app/Program.h"
#include "base/Services.h"
#include "platform/Environment.h"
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
    test::FakeDialogs dialogs;
    test::FakeShell shell;
    SystemRandom random;
    SettingsStore settings;
    Environment environment = Environment::FromSystem();
    Services services{dialogs, shell, random, settings, environment};
    const QStringList files = QApplication::arguments().mid(1);

    bool started = false, running = false, results = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        Form1* form = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<Form1*>(window)) form = found;
        }
        if (form == nullptr) return;
        if (!started) {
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
    for (const auto& box : dialogs.boxes) std::cout << "box: " << box.text.toStdString() << '\n';
    std::cout << "ended" << std::endl;
    return code;
}
