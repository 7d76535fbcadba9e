#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace quenlyte::cli {

// What the command line asks for.
struct CliOptions {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    QStringList paths;  // files and folders, in the order given
    // Paths given whose bytes are not valid text, by the text Qt made of them.
    QHash<QString, QByteArray> rawPaths;
    QString filesFrom;          // a file of more paths, "-" for standard input; "" for none
    bool nulSeparated = false;  // the paths of filesFrom end with NUL, not with a new line
    QString outputFolder;       // "" puts each copy beside its source
    bool keepNames = false;
    bool replaceOriginals = false;
    bool overwrite = false;
    bool keepFolders = false;              // with outputFolder: copies keep their subfolders
    QString mix = QStringLiteral("auto");  // auto, average, left, right or a channel number
    int jobs = 1;
    bool jobsGiven = false;  // -j was given (a lowered -j is then noted)
    bool quiet = false;
    bool dryRun = false;
    bool json = false;
    bool verbose = false;
};

struct ParsedArguments {
    CliOptions options;
    QString error;  // a usage error for a person; empty when the arguments are usable
};

// Reads the program's arguments (the first is the program itself). defaultJobs is the
// number of files reduced at once when -j is not given.
ParsedArguments ParseArguments(const QStringList& arguments, int defaultJobs);

// The --help text and the --version line.
QString HelpText();
QString VersionText();

}  // namespace quenlyte::cli
