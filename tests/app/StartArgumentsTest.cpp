/*
 * Tests how the start arguments become an action and a list of paths, how the built program
 * answers those actions as its own process, and how a window adds the start paths. The parser
 * cases trace which option wins and how relative paths are resolved. The process cases strip the
 * display settings to show that help and version need none. The last test loads a real Form1 and
 * compares only the entries that AddStartPaths appends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "app/Form1.h"
#include "app/StartArguments.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

using Action = StartArguments::Action;

// Builds the absolute path, with native separators, that a relative argument is expected to become
// against the current working directory.
QString Here(const QString& relative) {
    return QDir::toNativeSeparators(QDir::current().absoluteFilePath(relative));
}

TEST(StartArguments, HelpAndVersionWinPathsBecomeAbsoluteOtherOptionsAreErrors) {
    struct Case {
        QStringList arguments;
        Action action;
        QStringList paths;
    };
    // In the "a.wav --help" case, help wins even though a path came first. In "-x --version",
    // version wins over the unknown "-x". "--bogus a.wav" has neither help nor version, so the
    // unknown option makes it an error.
    const Case cases[] = {
        {{}, Action::Open, {}},
        {{QStringLiteral("a.wav"), QStringLiteral("/rec/b.wav"), QStringLiteral("rec")},
         Action::Open,
         {Here(QStringLiteral("a.wav")), QStringLiteral("/rec/b.wav"),
          Here(QStringLiteral("rec"))}},
        {{QStringLiteral("a.wav"), QStringLiteral("--help")}, Action::Help, {}},
        {{QStringLiteral("-h")}, Action::Help, {}},
        {{QStringLiteral("-x"), QStringLiteral("--version")}, Action::Version, {}},
        {{QStringLiteral("--bogus"), QStringLiteral("a.wav")}, Action::Error, {}},
        // After "--" everything is a path, also "--help" and names beginning with "-".
        {{QStringLiteral("--"), QStringLiteral("-x.wav"), QStringLiteral("--help")},
         Action::Open,
         {Here(QStringLiteral("-x.wav")), Here(QStringLiteral("--help"))}},
    };
    for (const Case& c : cases) {
        const StartArguments start =
            ParseStartArguments(QStringList{QStringLiteral("quenlyte")} + c.arguments);
        EXPECT_EQ(start.action, c.action) << c.arguments.join(QLatin1Char(' ')).toStdString();
        // Paths are compared only for Open; for the other actions the test does not check them.
        if (c.action == Action::Open) {
            EXPECT_EQ(start.paths, c.paths);
        }
        // An error text must be present exactly when the action is Error and absent for all other
        // actions.
        EXPECT_EQ(start.error.isEmpty(), c.action != Action::Error);
    }
}

// The real program: --help and --version answer without any display or window system, and
// a wrong option ends with status 2 and says why.
TEST(StartArguments, TheProgramAnswersHelpAndVersionWithoutADisplay) {
    struct Case {
        QStringList arguments;
        bool withDisplay;
        int status;
        QString stdoutStart;
        QString stderrPart;
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, false, 0, QStringLiteral("Usage: quenlyte "), QString()},
        {{QStringLiteral("--version")}, false, 0, QStringLiteral("Quenlyte 1."), QString()},
        {{QStringLiteral("--bogus")},
         true,
         2,
         QString(),
         QStringLiteral("unknown option '--bogus'")},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With these removed and no offscreen platform, a window could not open, so exit status 0
        // for help and version shows they answer before any window system is needed.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // The bad-option case gets the offscreen platform, so its status 2 comes from the argument
        // check and not from a missing display.
        if (c.withDisplay)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUENLYTE_PROGRAM), c.arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        // An empty expected text means that stream is not checked for this case.
        if (!c.stdoutStart.isEmpty()) {
            EXPECT_TRUE(out.startsWith(c.stdoutStart)) << out.toStdString();
        }
        if (!c.stderrPart.isEmpty()) {
            EXPECT_TRUE(err.contains(c.stderrPart)) << err.toStdString();
        }
    }
}

// Paths named at start go into the list as dropped ones do: a folder adds every file below it.
TEST(StartArguments, StartPathsAreAddedAsADropAddsThem) {
    test::TestServices t;
    const test::Sandbox& box = t.sandbox;
    const QString single = box.MakeFile(QStringLiteral("single.wav"));
    box.MakeFile(QStringLiteral("rec/b.txt"));
    box.MakeFile(QStringLiteral("rec/sub/c.wav"));
    Form1 form(t.services);
    form.Form_Load();
    // Counts the entries that were already listed, so the comparison below looks only at what
    // AddStartPaths appended.
    const int before = form.List().Count();  // the first start may have loaded the examples
    // The folder "rec" expands to both files below it, including the one in "sub" and the non-wav
    // one, ahead of "single". The missing "gone.wav" adds nothing.
    form.AddStartPaths(
        {box.Path(QStringLiteral("rec")), single, box.Path(QStringLiteral("gone.wav"))});
    EXPECT_EQ(form.List().Texts().mid(before),
              (QStringList{box.Path(QStringLiteral("rec/b.txt")),
                           box.Path(QStringLiteral("rec/sub/c.wav")), single}));
}

}  // namespace
}  // namespace quenlyte
