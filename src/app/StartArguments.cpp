/*
 * Turns the window program's command line into a StartArguments value and supplies the texts
 * printed for --help and --version. Parsing walks the words after the program name once. It stops
 * early on help or version, keeps only the first unknown option as the error, and collects every
 * other non-empty word as an absolute path with native separators.
 */
#include "app/StartArguments.h"

#include <QDir>

namespace quenlyte {

StartArguments ParseStartArguments(const QStringList& arguments) {
    StartArguments start;
    // Stays true until a "--" word; after it every word, even "-h" or a second "--", is taken as a
    // path.
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options &&
                   (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            // Returning here discards the paths and any error gathered so far, so "quenlyte -x
            // --help" gets help, not an error.
            return {StartArguments::Action::Help, {}, {}};
        } else if (options && argument == QLatin1String("--version")) {
            return {StartArguments::Action::Version, {}, {}};
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // Only the first unknown option is kept; later ones are ignored.
            if (start.error.isEmpty())
                start.error = QStringLiteral("unknown option '") + argument + QLatin1Char('\'');
        } else if (!argument.isEmpty()) {
            // A relative word resolves against the current folder at parse time; e.g. "a.wav" in
            // /home/u becomes /home/u/a.wav.
            start.paths.append(
                QDir::toNativeSeparators(QDir::current().absoluteFilePath(argument)));
        }
    }
    // Paths are still collected when an option is unknown, but the Error action tells the caller
    // to use none of them.
    if (!start.error.isEmpty()) start.action = StartArguments::Action::Error;
    return start;
}

QString StartHelpText() {
    return QStringLiteral(
        "Usage: quenlyte [OPTION]... [FILE|FOLDER]...\n"
        "Make WAV files smaller by converting them to one channel (mono).\n"
        "\n"
        "Opens the window with the given files in its list; a folder adds every .wav file in\n"
        "it and below it, as a folder dropped on the list does.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "\n"
        "quenlyte-cli does the same from a terminal or a script, without a window.\n");
}

QString StartVersionText(const QString& version) {
    return QStringLiteral("Quenlyte ") + version + QLatin1Char('\n');
}

}  // namespace quenlyte
