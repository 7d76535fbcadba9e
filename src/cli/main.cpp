// quenlyte-cli: the command-line program. It links the core library only: no window system.
#include <QCoreApplication>
#include <QThread>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "platform/Environment.h"
#include "platform/Output.h"

#ifndef Q_OS_WIN
#include <langinfo.h>
#endif

namespace {

// The signal to die of once everything else has ended.
int gDieOf = 0;

// Registered first, so it runs last at exit: after the work folder was removed (a static's
// destructor), the program dies of the signal that stopped it, as a shell expects.
void DieOfSignal() {
    if (gDieOf == 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
#ifndef Q_OS_WIN
    std::signal(gDieOf, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, gDieOf);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
#endif
    std::raise(gDieOf);
}

// A locale without UTF-8 (the C locale): the output keeps to ASCII.
bool AsciiLocale() {
#ifdef Q_OS_WIN
    return false;
#else
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0;
#endif
}
}  // namespace

int main(int argc, char* argv[]) {
    std::atexit(DieOfSignal);
    quenlyte::cli::SetAsciiOnly(AsciiLocale());
    // The toolkit's own event loop, not GLib's: it costs less for each SoX started and
    // ended, and the command line has no desktop parts that need GLib's.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenlyte"));
    QCoreApplication::setOrganizationName(QStringLiteral("Brennwick"));

    using quenlyte::cli::CliOptions;
    // Arguments whose bytes are not valid text: Qt would hold them changed (every bad byte as
    // U+FFFD, so two such names read alike). Each is taken as its own key instead, with its
    // real bytes kept under it to show it.
    QStringList arguments = QCoreApplication::arguments();
    quenlyte::cli::RawNames rawArguments;
    for (int i = 1; i < argc && i < arguments.size(); ++i) {
        const QByteArray bytes(argv[i]);
        if (quenlyte::cli::IsDecodableName(bytes)) continue;
        arguments[i] = quenlyte::cli::RawNameKey(bytes);
        rawArguments.insert(arguments[i], bytes);
    }
    quenlyte::cli::ParsedArguments parsed =
        quenlyte::cli::ParseArguments(arguments, QThread::idealThreadCount());
    if (!parsed.error.isEmpty()) {
        quenlyte::WriteText(
            stderr, QStringLiteral("quenlyte-cli: ") + parsed.error +
                        QStringLiteral("\nTry 'quenlyte-cli --help' for more information.\n"));
        return 2;
    }
    if (parsed.options.action == CliOptions::Action::Help) {
        quenlyte::WriteText(stdout, quenlyte::cli::HelpText());
        return 0;
    }
    if (parsed.options.action == CliOptions::Action::Version) {
        quenlyte::WriteText(stdout, quenlyte::cli::VersionText());
        return 0;
    }
    parsed.options.rawPaths.insert(rawArguments);
    bool pipeIgnored = false;
#ifndef Q_OS_WIN
    // A closed standard output (quenlyte-cli ... | head) must not end the program before it
    // has cleaned up: the write fails instead, the run stops, and the program then dies of
    // SIGPIPE as it would have (or ends with status 1 when SIGPIPE was ignored at start).
    pipeIgnored = std::signal(SIGPIPE, SIG_IGN) == SIG_IGN;
#endif
    const quenlyte::cli::RunEnd end = quenlyte::cli::RunCommandLine(
        parsed.options, quenlyte::Environment::FromSystem(), pipeIgnored);
    gDieOf = end.signal;
    return end.status;
}
