// One faithful copy of one file, as the run makes it: the plan (the chunk walk and the look
// at the samples), SoX when the plan asks for it, and the copy written. Prints the seconds of
// each step: "plan S sox S write S choice".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>

#include "reduce/FaithfulCopy.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: faithful_copy_bench SOURCE COPY\n");
        return 2;
    }
    using namespace quenlyte;
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString copy = QString::fromLocal8Bit(argv[2]);
    QElapsedTimer clock;
    clock.start();
    const FaithfulPlan plan = PlanFaithfulCopy(source);
    const double planned = clock.nsecsElapsed() / 1e9;
    RunOutcome outcome;
    if (plan.runSox) {
        RunRequest request;
        request.program = QStringLiteral("sox");
        if (!PrepareFaithfulSox(plan, copy, request).isEmpty()) return 1;
        RunAndWait wait(request);
        if (wait.Start()) {
            QEventLoop loop;
            QObject::connect(&wait, &RunAndWait::Ended, &loop, &QEventLoop::quit);
            loop.exec();
        }
        outcome = wait.Outcome();
    }
    const double soxDone = clock.nsecsElapsed() / 1e9;
    const FaithfulResult result = FinishFaithfulCopy(plan, outcome, copy);
    const double written = clock.nsecsElapsed() / 1e9;
    std::printf("plan %.3f sox %.3f write %.3f %s %s\n", planned, soxDone - planned,
                written - soxDone, result.verdict == Verdict::Failed ? "failed" : "ok",
                qPrintable(result.note + result.reason));
    return result.verdict == Verdict::Failed ? 1 : 0;
}
