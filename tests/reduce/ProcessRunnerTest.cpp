/*
 * Tests ProcessRunner: DecideOutcome's rules for turning exit state and error output into a
 * RunStatus, real programs run through RunAndWait until they end, the wait notice and bar creep
 * shown during long runs, killing, and appending standard output to a file. The bar is a
 * ProgressRecorder, so every text and value the runner sets can be compared afterwards.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include <QFile>

#include "ReduceTestSupport.h"
#include "reduce/ProcessRunner.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

using test::ProgressRecorder;

TEST(ProcessRunner, DecidesTheOutcomeFromExitAndErrorOutput) {
    struct Case {
        bool normalExit;
        int status;
        const char* errorOutput;
        RunStatus expected;
        const char* errorLine;
    };
    // The error line is the first FAIL line if there is one, else the last line. A FAIL line also
    // turns a status of 0 into ReportedFailure, and CR/LF and blank lines are dropped.
    const Case cases[] = {
        {true, 0, "", RunStatus::Succeeded, ""},
        {true, 0, "sox WARN rate: rate clipped 3 samples\n", RunStatus::Succeeded,
         "sox WARN rate: rate clipped 3 samples"},
        {true, 2, "sox FAIL formats: can't open input file `a.wav'\n", RunStatus::ErrorExit,
         "sox FAIL formats: can't open input file `a.wav'"},
        // SoX on a full disk: status 0 but a FAIL line, which wins over an earlier warning.
        {true, 0,
         "\r\nsox WARN wav: header\r\nsox FAIL sox: No space left on device\r\nsox FAIL later\n",
         RunStatus::ReportedFailure, "sox FAIL sox: No space left on device"},
        {false, 9, "", RunStatus::Killed, ""},
        {false, 0, "half a line", RunStatus::Killed, "half a line"},
        {true, 259, "", RunStatus::ErrorExit, ""},
    };
    for (const Case& c : cases) {
        const RunOutcome outcome = DecideOutcome(c.normalExit, c.status, QByteArray(c.errorOutput));
        EXPECT_EQ(outcome.status, c.expected) << c.errorOutput;
        EXPECT_EQ(outcome.errorLine, QString::fromUtf8(c.errorLine)) << c.errorOutput;
        // Succeeded() must agree with the status, so it can never disagree with the table.
        EXPECT_EQ(outcome.Succeeded(), c.expected == RunStatus::Succeeded);
    }
}

// The bar gets exactly one text, at the end: the request's text, or the recorder's starting
// caption "Progress Bar" when that text is empty. No values are set for runs this short.
TEST(ProcessRunner, ProgramsThatEndAtOnceGiveTheirStatusAndRestoreTheCaption) {
    struct Case {
        const char* program;
        std::vector<const char*> arguments;
        const char* text;
        RunStatus status;
        int result;
        const char* errorLine;
        const char* finalText;
    };
    // For a killed program the result is the signal number, 9 here.
    const Case cases[] = {
        {"true", {}, "Processing: a.wav", RunStatus::Succeeded, 0, "", "Processing: a.wav"},
        {"false", {}, "", RunStatus::ErrorExit, 1, "", "Progress Bar"},
        {"sh",
         {"-c", "exit 7"},
         "Processing: b.wav",
         RunStatus::ErrorExit,
         7,
         "",
         "Processing: b.wav"},
        {"sh",
         {"-c", "echo 'sox WARN x' >&2; echo 'sox FAIL sox: full' >&2"},
         "t",
         RunStatus::ReportedFailure,
         0,
         "sox FAIL sox: full",
         "t"},
        {"sh", {"-c", "kill -9 $$"}, "t", RunStatus::Killed, 9, "", "t"},
        // Arguments reach the program as they are: no shell splits or expands them.
        {"sh",
         {"-c", "printf '%s|%s' \"$1\" \"$2\" >&2", "sh", "a b;$(x) *", "[1]"},
         "t",
         RunStatus::Succeeded,
         0,
         "a b;$(x) *|[1]",
         "t"},
        // Standard input is empty: a program that reads it ends instead of waiting forever.
        {"cat", {}, "t", RunStatus::Succeeded, 0, "", "t"},
    };
    for (const Case& c : cases) {
        QStringList arguments;
        for (const char* argument : c.arguments) arguments.append(QString::fromUtf8(argument));
        ProgressRecorder bar;
        // The 75 and 4 style fields here are 50 and 2, so no wait notice is reached before these
        // quick programs end.
        const RunOutcome outcome = test::RunToEnd({QString::fromUtf8(c.program),
                                                   arguments,
                                                   QProcessEnvironment::systemEnvironment(),
                                                   0,
                                                   &bar,
                                                   QString::fromUtf8(c.text),
                                                   50,
                                                   2,
                                                   {}});
        EXPECT_EQ(outcome.status, c.status)
            << c.program << " " << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(outcome.result, c.result) << c.program;
        EXPECT_EQ(outcome.errorLine, QString::fromUtf8(c.errorLine)) << c.program;
        // One entry only: no wait notice was shown before the caption came back.
        EXPECT_EQ(bar.texts, QStringList{QString::fromUtf8(c.finalText)}) << c.program;
        EXPECT_TRUE(bar.values.empty()) << c.program;
    }
}

// A program that cannot start must not touch the bar at all, not even to restore its caption, and
// must still give a non-empty error line.
TEST(ProcessRunner, AProgramThatCannotStartReturnsItsErrorNumberAndLeavesTheBarAlone) {
    test::Sandbox box;
    const QString notExecutable = box.MakeFile(QStringLiteral("plain"), "#!/bin/sh\n");
    QFile::setPermissions(notExecutable, QFile::ReadOwner | QFile::WriteOwner);
    struct Case {
        QString program;
        int result;
    };
    // A missing path and a name not on the search path share one result. A file without execute
    // permission and a folder share kStartErrorBase + 70.
    const Case cases[] = {
        {box.Path(QStringLiteral("missing")), -2147221451},
        {QStringLiteral("no-such-program-anywhere"), -2147221451},
        {notExecutable, kStartErrorBase + 70},
        {box.MakeFolder(QStringLiteral("folder")), kStartErrorBase + 70},
    };
    for (const Case& c : cases) {
        ProgressRecorder bar;
        const RunOutcome outcome = test::RunToEnd({c.program,
                                                   {},
                                                   QProcessEnvironment::systemEnvironment(),
                                                   0,
                                                   &bar,
                                                   QStringLiteral("Processing: a.wav"),
                                                   50,
                                                   2,
                                                   {}});
        EXPECT_EQ(outcome.status, RunStatus::NotStarted) << c.program.toStdString();
        EXPECT_EQ(outcome.result, c.result) << c.program.toStdString();
        EXPECT_FALSE(outcome.errorLine.isEmpty()) << c.program.toStdString();
        EXPECT_TRUE(bar.texts.isEmpty()) << c.program.toStdString();
        EXPECT_TRUE(bar.values.empty()) << c.program.toStdString();
    }
}

// The count follows ", Please wait.. " when there is a caption. With an empty caption only "Please
// wait.. " and the count remain.
TEST(ProcessRunner, WaitNoticeNamesTheFileWhenThereIsOne) {
    EXPECT_EQ(WaitNoticeText(QStringLiteral("Processing: a.wav"), 0),
              QStringLiteral("Processing: a.wav, Please wait.. 0"));
    EXPECT_EQ(WaitNoticeText(QStringLiteral("Processing: a.wav"), 17),
              QStringLiteral("Processing: a.wav, Please wait.. 17"));
    EXPECT_EQ(WaitNoticeText(QString(), 0), QStringLiteral("Please wait.. 0"));
    EXPECT_EQ(WaitNoticeText(QString(), 3), QStringLiteral("Please wait.. 3"));
}

TEST(ProcessRunner, BarCreepsByATenthOfAShareAndIsHeldBelowTheNextShare) {
    // Four files, the third at 75: step 2 (2.5 rounds to even), cap 98.
    std::vector<double> fourFiles;
    // Traced: share 100/4 = 25, step RoundHalfEven(2.5) = 2, cap 25 + 75 − 2 = 98. So 75 + 2·moves
    // climbs to 97 at 11 moves and stays at 98 from 12 moves on.
    for (int moves = 0; moves <= 13; ++moves) fourFiles.push_back(WaitBarValue(moves, 75, 4));
    EXPECT_EQ(fourFiles,
              (std::vector<double>{75, 77, 79, 81, 83, 85, 87, 89, 91, 93, 95, 97, 98, 98}));

    struct Case {
        int moves, value, count;
        double expected;
    };
    // Each row uses value + moves·step, held to the cap share + value − step and rounded half to
    // even. For example 2 files with value 100 and 20 moves gives min(200, 145) = 145.
    const Case cases[] = {
        {8, 100, 2, 140},   // the last file: values above 100 are asked for
        {20, 100, 2, 145},  // cap 50 + 100 - 5
        {3, 13, 8, 16},     // step 1.25 -> 1
        {20, 13, 8, 24},    // cap 12.5 + 13 - 1 = 24.5 -> 24 (half to even)
        {1, 33, 3, 36},     // step 3.33 -> 3
        {30, 33, 3, 63},    // cap 33.33 + 33 - 3 -> 63
        {2, 0, 0, 20},      // no files counts as one: step 10
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaitBarValue(c.moves, c.value, c.count), c.expected)
            << c.moves << " " << c.value << " " << c.count;
    }

    // Ties go to the even neighbour, so 0.5 and −0.5 both give 0 and 2.5 gives 2. Anything off the
    // tie rounds normally.
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(2.51), 3);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(33.33), 33);
}

// sleep 7 runs long enough for the notice to appear. The 75 and 4 match WaitBarValue's four-file
// example, and 75 is the one value the bar gets.
TEST(ProcessRunner, ALongWaitShowsTheNoticeAndRestoresTheCaption) {
    ProgressRecorder bar;
    const QString text = QStringLiteral("Processing: a.wav");
    const RunOutcome outcome = test::RunToEnd({QStringLiteral("sleep"),
                                               {QStringLiteral("7")},
                                               QProcessEnvironment::systemEnvironment(),
                                               0,
                                               &bar,
                                               text,
                                               75,
                                               4,
                                               {}});
    EXPECT_EQ(outcome.status, RunStatus::Succeeded);
    EXPECT_EQ(outcome.result, 0);

    // From about the fifth second: "..., Please wait.. 0", 1, 2 ... one a pass; then the text
    // again.
    ASSERT_GE(bar.texts.size(), 2);
    EXPECT_EQ(bar.texts.last(), text);
    // All texts but the last must be notices numbered 0, 1, 2 … in order, one per pass.
    const QStringList notices = bar.texts.mid(0, bar.texts.size() - 1);
    for (int i = 0; i < notices.size(); ++i) EXPECT_EQ(notices[i], WaitNoticeText(text, i));
    // Passes 50 to 70 inclusive give at most 21 notices.
    EXPECT_LE(notices.size(), 21);  // not before the 50th pass of 70
    // The bar is set to the file's value with the first notice, and moves again only after 150 more
    // passes.
    EXPECT_EQ(bar.values, std::vector<double>{75});
}

TEST(ProcessRunner, KillEndsTheProgram) {
    RunRequest request;
    request.program = QStringLiteral("sleep");
    request.arguments = {QStringLiteral("600")};
    // The timer fires inside RunToEnd's event loop, 200 ms after start, while sleep 600 is still
    // running.
    const RunOutcome outcome = test::RunToEnd(request, [](RunAndWait& wait) {
        QTimer::singleShot(200, &wait, [&wait] { wait.Kill(); });
    });
    EXPECT_EQ(outcome.status, RunStatus::Killed);
}

// Standard output given a file goes to its end; without one it goes nowhere.
TEST(ProcessRunner, StandardOutputIsAddedToTheFileGiven) {
    test::Sandbox box;
    const QString file = box.MakeFile(QStringLiteral("out.txt"), "kept\n");
    RunRequest request;
    request.program = QStringLiteral("sh");
    request.arguments = {QStringLiteral("-c"), QStringLiteral("echo added")};
    request.outputFile = file;
    EXPECT_EQ(test::RunToEnd(request).status, RunStatus::Succeeded);
    request.outputFile.clear();
    EXPECT_EQ(test::RunToEnd(request).status, RunStatus::Succeeded);
    EXPECT_EQ(test::ReadBytes(file), QByteArray("kept\nadded\n"));
}

}  // namespace
}  // namespace quenlyte
