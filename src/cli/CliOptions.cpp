/*
 * Turns the program's argument list into CliOptions, or into a usage error for a person, and holds
 * the help and version texts. Before QCommandLineParser reads anything, UnknownOption checks every
 * argument against the kKnown table. An argument such as "-dash.wav" is therefore refused whole,
 * with a hint about "--", instead of being split into letters by the parser. ParseArguments then
 * returns at the first error it meets: help and version come before every other check, --mix and
 * -j are checked as their values are read, and the combinations of options are checked last, in a
 * fixed order. kKnown and the parser's option list name the same fifteen options; an option in
 * only one of them fails the other check.
 */
#include "cli/CliOptions.h"

#include <QCommandLineParser>

#include "base/SharedRoutines.h"

namespace quenlyte::cli {

namespace {
// The most files reduced at once: each is a running SoX, so more than this only crowds
// the machine.
constexpr int kMaxJobs = 1024;

// The options by name; those marked take a value (the next argument, "=value" or, for a
// short one, the rest of its argument).
struct Known {
    // One letter, or nullptr for an option that has only a long name; FindShort compares only its
    // first character.
    const char* shortName;
    const char* longName;
    bool value;
};
// Each entry needs a matching QCommandLineOption in ParseArguments. An entry marked true makes
// UnknownOption skip the argument after it, so that argument is never checked as an option.
constexpr Known kKnown[] = {
    {"h", "help", false},
    {nullptr, "version", false},
    {"o", "output", true},
    {nullptr, "keep-names", false},
    {nullptr, "keep-folders", false},
    {nullptr, "replace-originals", false},
    {nullptr, "overwrite", false},
    {nullptr, "mix", true},
    {"j", "jobs", true},
    {nullptr, "files-from", true},
    {"0", "null", false},
    {"n", "dry-run", false},
    {"q", "quiet", false},
    {"v", "verbose", false},
    {nullptr, "json", false},
};

// Linear scan of the table; a letter that no entry has, such as 'x', gives nullptr, and entries
// without a short name are passed over.
const Known* FindShort(QChar c) {
    for (const Known& known : kKnown) {
        if (known.shortName != nullptr && c == QLatin1Char(known.shortName[0])) return &known;
    }
    return nullptr;
}

// name is the text after "--" and before any "=". The match is exact, so "--verb" is not taken as
// --verbose and gives nullptr.
const Known* FindLong(QStringView name) {
    for (const Known& known : kKnown) {
        if (name == QLatin1String(known.longName)) return &known;
    }
    return nullptr;
}

// The first argument that is no option of ours, named whole; "" when every one is known.
// (The parser itself would split "-dash.wav" into the letters it does not know.)
QString UnknownOption(const QStringList& arguments) {
    // Starts at 1: arguments[0] is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Everything after "--" is positional, even when it begins with '-', so the scan ends
        // here.
        if (argument == QLatin1String("--")) break;
        // "-" alone (standard input for --files-from) and arguments without a leading '-' are
        // values or paths, not options.
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-'))) continue;
        if (argument.startsWith(QLatin1String("--"))) {
            // For "--jobs=4", equals is 6 and mid(2, 4) gives "jobs". Without "=", mid(2, -1)
            // takes the rest of the argument.
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            const Known* known =
                FindLong(QStringView(argument).mid(2, equals < 0 ? -1 : equals - 2));
            if (known == nullptr) return argument;
            // A value option written without "=" takes the next argument as its value. In
            // "--output -x", "-x" is therefore skipped and not reported as unknown.
            if (known->value && equals < 0) ++i;
            continue;
        }
        // Compacted short options: in "-nq" each letter is looked up in turn, and the first
        // unknown letter makes the whole argument the answer.
        for (qsizetype c = 1; c < argument.size(); ++c) {
            const Known* known = FindShort(argument[c]);
            if (known == nullptr) return argument;
            // A value option ends the group, and the rest of the argument is its value ("-j4").
            // When it is the last letter ("-0j"), the next argument is its value and is skipped.
            if (known->value) {
                if (c + 1 == argument.size()) ++i;
                break;
            }
        }
    }
    // An empty result means every argument is known; the caller tests isEmpty.
    return QString();
}

// The four names must match exactly, in lower case. Any other value must be a whole number of at
// least 1, so "0", "-1" and "2x" are refused. "+2" is refused as well, even though toInt accepts
// it.
bool IsMix(const QString& mix) {
    if (mix == QLatin1String("auto") || mix == QLatin1String("average") ||
        mix == QLatin1String("left") || mix == QLatin1String("right")) {
        return true;
    }
    bool number = false;
    const int channel = mix.toInt(&number);
    return number && channel >= 1 && !mix.startsWith(QLatin1Char('+'));
}
}  // namespace

// The first error found is returned in parsed.error. The fields already set in options are then
// left partly filled, and the caller must not run them.
ParsedArguments ParseArguments(const QStringList& arguments, int defaultJobs) {
    ParsedArguments parsed;
    CliOptions& options = parsed.options;
    // Kept unless a valid -j replaces it below.
    options.jobs = defaultJobs;

    QCommandLineParser parser;
    // Reads "-nq" as -n -q, the same way UnknownOption splits short options, so the two passes
    // agree on every argument.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QString(), QStringLiteral("DIR"));
    const QCommandLineOption keepNames(QStringLiteral("keep-names"));
    const QCommandLineOption keepFolders(QStringLiteral("keep-folders"));
    const QCommandLineOption mix(QStringLiteral("mix"), QString(), QStringLiteral("MODE"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption verbose(QStringList{QStringLiteral("v"), QStringLiteral("verbose")});
    const QCommandLineOption replaceOriginals(QStringLiteral("replace-originals"));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"));
    const QCommandLineOption jobs(QStringList{QStringLiteral("j"), QStringLiteral("jobs")},
                                  QString(), QStringLiteral("N"));
    const QCommandLineOption filesFrom(QStringLiteral("files-from"), QString(),
                                       QStringLiteral("FILE"));
    const QCommandLineOption nul(QStringList{QStringLiteral("0"), QStringLiteral("null")});
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption dryRun(QStringList{QStringLiteral("n"), QStringLiteral("dry-run")});
    parser.addOptions({help, version, output, keepNames, keepFolders, replaceOriginals, overwrite,
                       mix, jobs, filesFrom, nul, quiet, dryRun, json, verbose});

    // Runs before parse, so the error names the argument as typed. An unknown option also wins
    // over --help: "--help --bogus" is an error.
    const QString unknown = UnknownOption(arguments);
    if (!unknown.isEmpty()) {
        parsed.error = QStringLiteral("unknown option '") + unknown +
                       QStringLiteral("' (use -- before a file name that begins with -)");
        return parsed;
    }
    // Still needed for errors the table scan does not catch, such as --output with no argument
    // after it.
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // Help and version return before every value check, so "-h --mix=bad" shows the help text.
    if (parser.isSet(help)) {
        options.action = CliOptions::Action::Help;
        return parsed;
    }
    if (parser.isSet(version)) {
        options.action = CliOptions::Action::Version;
        return parsed;
    }

    // Includes every argument after "--", in the order given.
    options.paths = parser.positionalArguments();
    options.filesFrom = parser.value(filesFrom);
    options.nulSeparated = parser.isSet(nul);
    options.outputFolder = parser.value(output);
    options.keepNames = parser.isSet(keepNames);
    options.replaceOriginals = parser.isSet(replaceOriginals);
    options.overwrite = parser.isSet(overwrite);
    options.keepFolders = parser.isSet(keepFolders);
    options.json = parser.isSet(json);
    options.verbose = parser.isSet(verbose);
    // When --mix is absent, options.mix keeps its default "auto".
    if (parser.isSet(mix)) {
        options.mix = parser.value(mix);
        if (!IsMix(options.mix)) {
            parsed.error = QStringLiteral(
                               "--mix needs auto, average, left, right or a channel number "
                               "from 1, not '") +
                           options.mix + QStringLiteral("'.");
            return parsed;
        }
    }
    options.quiet = parser.isSet(quiet);
    options.dryRun = parser.isSet(dryRun);
    // Set even when the value is refused below. In that case the error is returned anyway.
    options.jobsGiven = parser.isSet(jobs);
    if (parser.isSet(jobs)) {
        bool number = false;
        options.jobs = parser.value(jobs).toInt(&number);
        // Examples: "-j 0", "-j 1025" and "-j four" are refused; "-j 1024" is accepted.
        if (!number || options.jobs < 1 || options.jobs > kMaxJobs) {
            parsed.error = QStringLiteral("-j needs a whole number from 1 to ") +
                           QString::number(kMaxJobs) + QStringLiteral(", not '") +
                           parser.value(jobs) + QStringLiteral("'.");
            return parsed;
        }
    }

    // Only the first combination that fails is reported. "--files-from=" is set but gives an empty
    // value, which is caught here.
    if (parser.isSet(filesFrom) && options.filesFrom.isEmpty()) {
        parsed.error = QStringLiteral("--files-from needs a file name, or - for standard input.");
    } else if (options.nulSeparated && options.filesFrom.isEmpty()) {
        parsed.error = QStringLiteral("-0 applies to --files-from, which is not given.");
    } else if (options.replaceOriginals && !options.keepNames) {
        parsed.error = QStringLiteral(
            "--replace-originals needs --keep-names: without it each copy is named "
            "x-reduced.wav and no original is ever replaced.");
    } else if (options.paths.isEmpty() && options.filesFrom.isEmpty()) {
        parsed.error = QStringLiteral("No files or folders given.");
    } else if (parser.isSet(output) && options.outputFolder.isEmpty()) {
        parsed.error = QStringLiteral("-o needs a folder.");
    } else if (!options.outputFolder.isEmpty() && !IsFolderPath(options.outputFolder)) {
        parsed.error = QStringLiteral("The output folder does not exist: ") + options.outputFolder;
    }
    return parsed;
}

// The record fields, status words, JSON keys and exit codes listed here are the ones
// RunCommandLine and its Records write. A change to either side must be made in both.
QString HelpText() {
    return QStringLiteral(
        "Usage: quenlyte-cli [OPTION]... PATH...\n"
        "Make WAV files smaller: save a one-channel (mono) copy of each, made by SoX.\n"
        "\n"
        "Each PATH is a WAV file or a folder. A folder adds every .wav file in it and below\n"
        "it, in the same order as \"Add All WAV File(s) In Folder\" in the window. Each copy is\n"
        "checked before it is saved: one channel, the source's rate, every sample. A copy\n"
        "never replaces one of the inputs, except its own source when --replace-originals\n"
        "is given and the source is unchanged since it was reduced; it replaces another\n"
        "existing file only with --overwrite. Replacing is safe: written beside the file,\n"
        "synced, renamed over it, keeping its owner, mode, ACL and extended attributes.\n"
        "Of two inputs whose copies would get one name, the later one is refused.\n"
        "\n"
        "Options:\n"
        "  -o, --output DIR         save the copies into DIR, which must exist (default:\n"
        "                           each copy beside its source)\n"
        "      --keep-folders       with -o: a file found in a folder PATH goes to the same\n"
        "                           path below DIR as below that folder (folders are made)\n"
        "      --keep-names         name each copy as its source (x.wav), not x-reduced.wav\n"
        "      --replace-originals  let a copy replace its own source (needs --keep-names)\n"
        "      --overwrite          let a copy replace an existing file that is no input\n"
        "      --mix MODE           how the channels are made one: auto (the default),\n"
        "                           average, left, right, or a channel number N\n"
        "  -j, --jobs N             reduce N files at once (default: the number of\n"
        "                           processor cores; lowered, with a note, to what the\n"
        "                           open-file limit and the free memory allow)\n"
        "      --files-from FILE    read more paths from FILE, one per line; - reads\n"
        "                           standard input\n"
        "  -0, --null               the paths of --files-from end with a NUL character,\n"
        "                           not a new line (as find -print0 writes them)\n"
        "  -n, --dry-run            show what would be written where; write nothing\n"
        "      --json               write each record as a JSON object on its own line,\n"
        "                           then a summary object\n"
        "  -q, --quiet              no summary and no progress on standard error\n"
        "  -v, --verbose            show the SoX command line of each file on standard error\n"
        "  -h, --help               show this help and exit\n"
        "      --version            show the version and exit\n"
        "  --                       what follows is a PATH, even when it begins with -\n"
        "\n"
        "Output:\n"
        "  Standard output has exactly one record per input, in the order of the inputs,\n"
        "  and nothing else. A record is one line of six fields separated by tabs:\n"
        "    STATUS  SOURCE  BYTES-BEFORE  BYTES-AFTER  TARGET  NOTE\n"
        "  STATUS is reduced, warning (a whole copy of a damaged or unfinished source;\n"
        "  NOTE says what was wrong), failed (NOTE says why), skipped (a folder that gave\n"
        "  no WAV file), interrupted (a signal stopped the run before the file was done),\n"
        "  or, with -n, would reduce. Sizes are in bytes; a field that does not apply is\n"
        "  empty. TARGET is where the copy was saved, written as the source was. Control\n"
        "  characters are shown as \\n, \\t, \\r or \\xHH, bytes of a name that are not text\n"
        "  as \\xHH, and under a locale without UTF-8 (LC_ALL=C) every character beyond\n"
        "  ASCII as the \\xHH of its bytes. With --json each record is an object with the\n"
        "  keys type (\"file\"), status, verdict, source, bytesBefore, bytesAfter, target,\n"
        "  mix and note, and a last object of type \"summary\" counts them.\n"
        "  Standard error has the summary for people (sizes in units of 1,024), the\n"
        "  progress on a terminal, and, when standard output is not a terminal, every\n"
        "  failed or skipped input again.\n"
        "\n"
        "Exit status:\n"
        "  0  every input was reduced (warnings included)\n"
        "  1  an input failed, was skipped or interrupted, or could not be read\n"
        "  2  the command line or the list of --files-from was wrong; nothing was written\n"
        "\n"
        "Signals:\n"
        "  SIGINT (Ctrl+C), SIGTERM and SIGHUP stop the run: SoX is ended, unfinished and\n"
        "  temporary copies are deleted, a copy being saved is finished whole, and the\n"
        "  program then dies of the same signal, so a shell loop around it ends too. A\n"
        "  signal ignored when the program starts (nohup ignores SIGHUP) stays ignored.\n"
        "  SoX runs in a process group of its own: a terminal's signals reach this program,\n"
        "  which ends SoX itself. When standard output is closed (quenlyte-cli | head) the\n"
        "  run stops the same way and the program dies of SIGPIPE.\n"
        "\n"
        "Examples:\n"
        "  quenlyte-cli ~/Recordings\n"
        "  quenlyte-cli -o ~/Mono --keep-folders ~/Collection\n"
        "  quenlyte-cli --keep-names --replace-originals ~/Archive\n"
        "  find /srv/audio -name '*.wav' -print0 | quenlyte-cli -0 --files-from - -o /srv/mono\n"
        "  quenlyte-cli ~/Recordings | awk -F'\\t' '$1 != \"reduced\" {print $2}'\n");
}

// QUENLYTE_VERSION must expand to a string literal, because QStringLiteral accepts only a literal.
QString VersionText() {
    return QStringLiteral("quenlyte-cli (Quenlyte) ") + QStringLiteral(QUENLYTE_VERSION) +
           QLatin1Char('\n');
}

}  // namespace quenlyte::cli
