// quenlyte-cli: the command-line program. It links the core library only: no window system.
#include <QCoreApplication>
#include <QThread>
#include <csignal>
#include <cstdio>

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "platform/Environment.h"

namespace {
void Write(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
}
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenlyte"));
    QCoreApplication::setOrganizationName(QStringLiteral("Brennwick"));

    using quenlyte::cli::CliOptions;
    const quenlyte::cli::ParsedArguments parsed =
        quenlyte::cli::ParseArguments(QCoreApplication::arguments(), QThread::idealThreadCount());
    if (!parsed.error.isEmpty()) {
        Write(stderr, QStringLiteral("quenlyte-cli: ") + parsed.error +
                          QStringLiteral("\nTry 'quenlyte-cli --help' for more information.\n"));
        return 2;
    }
    if (parsed.options.action == CliOptions::Action::Help) {
        Write(stdout, quenlyte::cli::HelpText());
        return 0;
    }
    if (parsed.options.action == CliOptions::Action::Version) {
        Write(stdout, quenlyte::cli::VersionText());
        return 0;
    }
#ifndef Q_OS_WIN
    // A closed standard output (quenlyte-cli ... | head) must not end the program before it
    // has cleaned up; the write fails instead and the run goes on.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return quenlyte::cli::RunCommandLine(parsed.options, quenlyte::Environment::FromSystem());
}
