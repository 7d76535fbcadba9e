// The main window's start-up and "Load Sample/Example Files" as the program runs them, for
// the install test, which copies this program into an installed tree's bin folder so that it
// sees that tree as the window program there does. Message boxes and the shell are stand-ins
// (every question is answered No), chance is fixed; the settings and the folders are real
// (XDG_CONFIG_HOME).
//   installed_samples_driver                  starts the main window, presses the button,
//                                             prints "entry: PATH" for each listed file and
//                                             "box: TEXT" for each message box
//   installed_samples_driver record FOLDER    saves the sample record that a program in
//                                             FOLDER takes at its first start
//   installed_samples_driver show             prints "recorded: PATH" for each recorded file
#include <QApplication>
#include <QPushButton>
#include <iostream>

#include "app/Form1.h"
#include "base/Services.h"
#include "filelist/FileListModel.h"
#include "filelist/SampleFiles.h"
#include "platform/Environment.h"
#include "platform/Settings.h"
#include "support/Fakes.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenlyte"));
    QApplication::setOrganizationName(QStringLiteral("Brennwick"));
    using namespace quenlyte;
    test::FakeDialogs dialogs;
    test::FakeShell shell;
    test::FakeRandom random;  // the home page never opens
    SettingsStore settings;
    Environment environment = Environment::FromSystem();
    Services services{dialogs, shell, random, settings, environment};
    const QStringList arguments = QApplication::arguments().mid(1);

    if (arguments.size() == 2 && arguments[0] == QStringLiteral("record")) {
        environment.SetProgramFolder(arguments[1]);
        TakeSampleSnapshot(services);
        return 0;
    }
    if (arguments == QStringList{QStringLiteral("show")}) {
        const QString record =
            UnscrambleText(settings.Get(keys::kSnapshot, QString()), kScrambleKey);
        for (const QString& path : record.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            std::cout << "recorded: " << path.toStdString() << '\n';
        return 0;
    }
    if (!arguments.isEmpty()) {
        std::cerr << "usage: installed_samples_driver [record FOLDER | show]\n";
        return 2;
    }

    dialogs.boxAnswers = {BoxAnswer::No, BoxAnswer::No, BoxAnswer::No};
    Form1 form(services);
    form.Form_Load();
    form.findChild<QPushButton*>(QStringLiteral("PushButton8"))->click();
    for (const QString& entry : form.List().Texts())
        std::cout << "entry: " << entry.toStdString() << '\n';
    for (const auto& box : dialogs.boxes) std::cout << "box: " << box.text.toStdString() << '\n';
    return 0;
}
