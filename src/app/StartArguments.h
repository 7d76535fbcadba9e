#pragma once

#include <QString>
#include <QStringList>

namespace quenlyte {

// What the window program's command line asks for: quenlyte [--help | --version] [PATH]...
struct StartArguments {
    enum class Action { Open, Help, Version, Error };
    Action action = Action::Open;
    // The files and folders to put in the list at start, made absolute against the current
    // folder, in the order given.
    QStringList paths;
    // For Error: what is wrong, for a person.
    QString error;
};

// Reads the arguments (the first is the program itself). --help (-h) and --version win over
// everything else; "--" ends the options, so a path may begin with "-". Any other word
// beginning with "-" is an error. Called once before the toolkit starts, for --help and
// --version, which then need no display; and once after, when the toolkit has taken its own
// options (-platform, -style ...) out of the arguments.
StartArguments ParseStartArguments(const QStringList& arguments);

QString StartHelpText();
QString StartVersionText(const QString& version);

}  // namespace quenlyte
