/*
 * Tests TargetRules, which decides for each row whether a reduced copy may be written to its
 * target path and then writes it. Every test follows the same order of calls: one AddRow per row,
 * Decide, Save for each row with a prepared copy, then Finish. The rows' source and target paths
 * come from callbacks taking the row index. A TargetPolicy chooses whether existing files and a
 * row's own source may be replaced. Real files, symlinks, bind mounts, exFAT images and two forked
 * processes check that decisions follow what the files are rather than how their paths are
 * spelled, and that Save checks the disk again.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "platform/FileIdentity.h"
#include "reduce/TargetRules.h"
#include "support/TestMounts.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

namespace reasons = target_reasons;

// Turns a QString into a std::string so it can be printed or streamed into a gtest failure
// message.
std::string S(const QString& text) { return text.toStdString(); }

// Allows replacing both other files and a row's own source.
TargetPolicy WindowPolicy() {
    TargetPolicy policy;
    policy.replaceOtherFiles = true;
    policy.replaceOwnSources = true;  // the person said yes
    return policy;
}

// With no arguments, neither other files nor a row's own source may be replaced.
TargetPolicy CommandLinePolicy(bool overwrite = false, bool replaceOriginals = false) {
    TargetPolicy policy;
    policy.replaceOtherFiles = overwrite;
    policy.replaceOwnSources = replaceOriginals;
    return policy;
}

// Returns true only when the symlink was made; the scenarios below ignore the result.
bool Link(const QString& to, const QString& at) {
    return ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()) == 0;
}

// The files of one scenario: a sandbox folder and a mount that is only set up by the cases that
// need one.
struct World {
    test::Sandbox box;
    test::TestMount mount;
    QString P(const QString& relative) const { return box.Path(relative); }
    QString P(const char* relative) const { return box.Path(QString::fromUtf8(relative)); }
};

// One row handed to TargetRules through the callbacks in the loop below.
struct Row {
    const char* source;  // paths relative to the sandbox
    const char* target;
};

// The expected decision for one row: whether it is saved, the reason text, and whether it counts
// as replacing its own source.
struct Expect {
    bool save;
    QString reason;
    bool ownSource = false;
};

// A named case: the policy it runs under, how its files are made, and one Expect per row in row
// order.
struct Scenario {
    std::string name;
    TargetPolicy policy;
    // Makes the files; returns the rows, or none with *skip set where the system lacks
    // what the case needs.
    std::function<std::vector<Row>(World&, QString* skip)> setup;
    std::vector<Expect> expect;
};

// Every case with real files: the decision of each row, then the save itself: saved rows
// hold their copies, and every source that was not to be replaced is byte for byte as it was.
TEST(TargetRules, DecideAndSaveByWhatFilesAre) {
    // An empty reason goes with a save; a refused row carries the reason returned by one of the
    // target_reasons functions.
    const Expect save{true, {}};
    const Expect saveOwn{true, {}, true};
    const Expect sameName{false, reasons::SameName()};
    const Expect ownRefused{false, reasons::ReplacesSource(), true};
    // Each scenario runs in a fresh World, so no files carry over from one case to the next.
    const Scenario scenarios[] = {
        {"two sources of one name into one folder",
         WindowPolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d1/take.wav"));
             w.box.MakeWav(QStringLiteral("d2/take.wav"), 2, 0.3);
             w.box.MakeFolder(QStringLiteral("out"));
             // Both rows aim at out/take.wav: the first row takes the name and the second is
             // refused for sharing it.
             return std::vector<Row>{{"d1/take.wav", "out/take.wav"},
                                     {"d2/take.wav", "out/take.wav"}};
         },
         {save, sameName}},
        {"two sources of one name, x.wav into the first one's folder",
         WindowPolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d1/take.wav"));
             w.box.MakeWav(QStringLiteral("d2/take.wav"), 2, 0.3);
             // Row 0 writes over its own source, which the window policy allows; row 1 aims at the
             // same name and is refused.
             return std::vector<Row>{{"d1/take.wav", "d1/take.wav"},
                                     {"d2/take.wav", "d1/take.wav"}};
         },
         {saveOwn, sameName}},
        {"an input named like another input's copy",
         WindowPolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d/a.wav"));
             w.box.MakeWav(QStringLiteral("d/a-reduced.wav"));
             // Row 0's target is row 1's source, so it is refused; row 1's target is a new name
             // and is saved.
             return std::vector<Row>{{"d/a.wav", "d/a-reduced.wav"},
                                     {"d/a-reduced.wav", "d/a-reduced-reduced.wav"}};
         },
         {{false, reasons::ReplacesInput()}, save}},
        {"an input listed through a link, named like another input's copy",
         WindowPolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d/a.wav"));
             w.box.MakeWav(QStringLiteral("elsewhere/b.wav"));
             // d/a-reduced.wav is a link to elsewhere/b.wav, yet row 0 must still be refused
             // because the link is itself listed as an input.
             Link(w.P(QStringLiteral("elsewhere/b.wav")), w.P(QStringLiteral("d/a-reduced.wav")));
             return std::vector<Row>{{"d/a.wav", "d/a-reduced.wav"},
                                     {"d/a-reduced.wav", "out-b.wav"}};
         },
         {{false, reasons::ReplacesInput()}, save}},
        {"its own source, not allowed",
         CommandLinePolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d/x.wav"));
             // The default command-line policy forbids replacing a row's own source.
             return std::vector<Row>{{"d/x.wav", "d/x.wav"}};
         },
         {ownRefused}},
        {"its own source through a linked folder",
         CommandLinePolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d/x.wav"));
             // The target is spelled through a linked folder but is the same file as the source.
             Link(w.P(QStringLiteral("d")), w.P(QStringLiteral("linked")));
             return std::vector<Row>{{"d/x.wav", "linked/x.wav"}};
         },
         {ownRefused}},
        {"its own source through ..",
         CommandLinePolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d/x.wav"));
             w.box.MakeFolder(QStringLiteral("d/sub"));
             // "d/sub/../x.wav" names d/x.wav and must be seen as the source itself.
             return std::vector<Row>{{"d/x.wav", "d/sub/../x.wav"}};
         },
         {ownRefused}},
        {"its own source through a bind mount",
         CommandLinePolicy(),
         [](World& w, QString* skip) {
             w.box.MakeWav(QStringLiteral("d/x.wav"));
             // Once the bind mount exists, bind/x.wav is the same file as d/x.wav; if it cannot be
             // made, skip is set and the loop ignores the rows returned.
             w.mount.Bind(w.P(QStringLiteral("d")), w.box.MakeFolder(QStringLiteral("bind")));
             if (!w.mount.Made()) *skip = w.mount.Why();
             return std::vector<Row>{{"d/x.wav", "bind/x.wav"}};
         },
         {ownRefused}},
        {"its own source, allowed",
         CommandLinePolicy(false, true),
         [](World& w, QString*) {
             // With replaceOriginals set, the same row is saved and marked as replacing its own
             // source.
             w.box.MakeWav(QStringLiteral("d/x.wav"));
             return std::vector<Row>{{"d/x.wav", "d/x.wav"}};
         },
         {saveOwn}},
        {"a file that is no input, without overwrite",
         CommandLinePolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("new/take1.wav"));
             w.box.MakeWav(QStringLiteral("archive/take1.wav"), 2, 0.5);
             // The target exists and is not an input, so without overwrite the row is refused as
             // already existing.
             return std::vector<Row>{{"new/take1.wav", "archive/take1.wav"}};
         },
         {{false, reasons::Exists()}}},
        {"a file that is no input, with overwrite",
         CommandLinePolicy(true),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("new/take1.wav"));
             w.box.MakeWav(QStringLiteral("archive/take1.wav"), 2, 0.5);
             return std::vector<Row>{{"new/take1.wav", "archive/take1.wav"}};
         },
         {save}},
        {"a link named like the copy, pointing at its own source",
         WindowPolicy(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d/x.wav"));
             // The target is a link to the row's own source, yet the row is a plain save and not
             // an own-source replacement; the loop then checks that the saved target is a file and
             // not a link.
             Link(w.P(QStringLiteral("d/x.wav")), w.P(QStringLiteral("d/x-reduced.wav")));
             return std::vector<Row>{{"d/x.wav", "d/x-reduced.wav"}};
         },
         {save}},
        // Stands in for a case-insensitive file system where none can be mounted: the
        // rules are told that names in "out" ignore case.
        {"names differing in case, case-insensitive stand-in",
         [] {
             TargetPolicy policy = WindowPolicy();
             // Every folder is reported as ignoring case, so out/Take1.wav and out/take1.wav count
             // as one name.
             policy.nameCase = [](const QString&) { return fs::NameCase::Insensitive; };
             return policy;
         }(),
         [](World& w, QString*) {
             w.box.MakeWav(QStringLiteral("d1/Take1.wav"));
             w.box.MakeWav(QStringLiteral("d2/take1.wav"));
             w.box.MakeFolder(QStringLiteral("out"));
             return std::vector<Row>{{"d1/Take1.wav", "out/Take1.wav"},
                                     {"d2/take1.wav", "out/take1.wav"}};
         },
         {save, sameName}},
        {"names differing in case, on a real exFAT card",
         CommandLinePolicy(),
         [](World& w, QString* skip) {
             const QString card = w.box.MakeFolder(QStringLiteral("sd"));
             // Without an image that can be mounted, the case is skipped and no files are made.
             w.mount.ExfatImage(w.P(QStringLiteral("card.img")), card);
             if (!w.mount.Made()) {
                 *skip = w.mount.Why();
                 return std::vector<Row>{};
             }
             w.box.MakeWav(QStringLiteral("sd/FOLDER01/ZOOM0001.WAV"));
             w.box.MakeWav(QStringLiteral("sd/a/Take1.wav"));
             w.box.MakeWav(QStringLiteral("sd/b/take1.wav"));
             w.box.MakeFolder(QStringLiteral("sd/out"));
             // On exFAT, folder01 and FOLDER01 are the same folder, so row 0 targets its own
             // source and is refused; rows 1 and 2 clash by case alone.
             return std::vector<Row>{{"sd/FOLDER01/ZOOM0001.WAV", "sd/folder01/ZOOM0001.WAV"},
                                     {"sd/a/Take1.wav", "sd/out/Take1.wav"},
                                     {"sd/b/take1.wav", "sd/out/take1.wav"}};
         },
         {ownRefused, save, sameName}},
    };

    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        World world;
        QString skip;
        const std::vector<Row> rows = scenario.setup(world, &skip);
        // A skipped case is printed in gtest's output style and counts neither as a pass nor as a
        // failure.
        if (!skip.isEmpty()) {
            std::printf("[  SKIP    ] %s: %s\n", scenario.name.c_str(), S(skip).c_str());
            continue;
        }
        // The rows and the expectations are matched by index, so a count mismatch would make the
        // checks below index past one of them.
        ASSERT_EQ(rows.size(), scenario.expect.size());
        // The callbacks capture rows and world by reference, so both must outlive rules; they do,
        // because all three live only for this one iteration.
        TargetRules rules([&](int row) { return world.P(rows[static_cast<size_t>(row)].source); },
                          [&](int row) { return world.P(rows[static_cast<size_t>(row)].target); },
                          scenario.policy);
        // The source bytes are read before any save so that sources that are not to be replaced
        // can be compared afterwards.
        std::vector<QByteArray> before;
        QStringList copies;
        for (size_t i = 0; i < rows.size(); ++i) {
            rules.AddRow();
            before.push_back(test::ReadBytes(world.P(rows[i].source)));
            // Each copy holds different bytes, so a target holding the wrong row's copy is caught.
            copies << world.box.MakeFile(
                QStringLiteral("work/copy%1.wav").arg(i),
                QByteArray("one-channel copy ") + QByteArray::number(int(i)));
        }
        // Decide decides every row added so far and returns one decision per row, in row order.
        const std::vector<TargetDecision>& decisions = rules.Decide();
        for (size_t i = 0; i < rows.size(); ++i) {
            const Expect& expect = scenario.expect[i];
            EXPECT_EQ(decisions[i].save, expect.save) << i;
            EXPECT_EQ(decisions[i].Reason(), expect.reason) << i;
            EXPECT_EQ(decisions[i].replacesOwnSource, expect.ownSource) << i;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const SaveOutcome outcome = rules.Save(static_cast<int>(i), copies[int(i)]);
            // Save is expected to agree with the decision: it writes exactly the rows that were
            // decided as saves.
            EXPECT_EQ(outcome.saved, scenario.expect[i].save) << i << S(outcome.reason);
            if (outcome.saved) {
                EXPECT_EQ(test::ReadBytes(world.P(rows[i].target)), test::ReadBytes(copies[int(i)]))
                    << i;
                EXPECT_FALSE(QFileInfo(world.P(rows[i].target)).isSymLink()) << i;
            }
        }
        // Finish returns an empty string when nothing is left to report.
        EXPECT_EQ(rules.Finish(), QString());
        for (size_t i = 0; i < rows.size(); ++i) {
            // Only a saved own-source row may change its source; every other source must keep its
            // bytes.
            const bool replaced = scenario.expect[i].save && scenario.expect[i].ownSource;
            if (!replaced) {
                EXPECT_EQ(test::ReadBytes(world.P(rows[i].source)), before[i])
                    << "source " << i << " was changed";
            }
        }
    }
}

// A copy replaces its own source only while the source is as it was when reduced; a
// recording written since (in place, or as a new file under its name) is kept.
TEST(TargetRules, AChangedSourceIsNotReplaced) {
    // Each kind of change runs in a fresh sandbox; None is the control case where the save must go
    // ahead.
    enum class Change { None, RewrittenInPlace, NewFileSameSize, TouchedOnly };
    for (Change change :
         {Change::None, Change::RewrittenInPlace, Change::NewFileSameSize, Change::TouchedOnly}) {
        SCOPED_TRACE(static_cast<int>(change));
        test::Sandbox box;
        const QString source = box.MakeWav(QStringLiteral("d/x.wav"), 2, 1.0);
        const QString copy = box.MakeFile(QStringLiteral("work/copy.wav"), "the copy");
        // Source and target are one path, so the single row replaces its own source under the
        // window policy.
        TargetRules rules([&](int) { return source; }, [&](int) { return source; }, WindowPolicy());
        rules.AddRow();
        ASSERT_TRUE(rules.Decide()[0].replacesOwnSource);
        ASSERT_EQ(rules.OwnSourcesReplaced(), 1);
        ::usleep(20000);  // a later modification time
        if (change == Change::RewrittenInPlace) box.MakeWav(QStringLiteral("d/x.wav"), 2, 3.0);
        if (change == Change::NewFileSameSize) {
            // The new file is made with the same arguments as the source and then renamed over it,
            // so it appears under the same name but as a different file.
            const QString fresh = box.MakeWav(QStringLiteral("d/fresh.wav"), 2, 1.0);
            ASSERT_TRUE(QFile::remove(source));
            ASSERT_TRUE(QFile::rename(fresh, source));
        }
        if (change == Change::TouchedOnly) {
            // Only the modification time changes, and Save must still refuse, so a change is
            // noticed even when the content stays the same.
            ASSERT_EQ(test::RunProgram(QStringLiteral("touch"), {source}), 0);
        }
        // Read after the change, so a refused save must leave exactly these bytes.
        const QByteArray recorded = test::ReadBytes(source);

        const SaveOutcome outcome = rules.Save(0, copy);

        if (change == Change::None) {
            EXPECT_TRUE(outcome.saved) << S(outcome.reason);
            EXPECT_EQ(test::ReadBytes(source), QByteArray("the copy"));
        } else {
            EXPECT_FALSE(outcome.saved);
            EXPECT_EQ(outcome.reason, reasons::SourceChanged());
            EXPECT_EQ(test::ReadBytes(source), recorded);
        }
    }
}

// A free name that is taken between the decision and the save is left to whoever took it;
// a folder that is gone is said so the save can stop.
TEST(TargetRules, WhatChangesBetweenDecisionAndSave) {
    test::Sandbox box;
    const QString source = box.MakeWav(QStringLiteral("in/a.wav"));
    const QString source2 = box.MakeWav(QStringLiteral("in/b.wav"));
    const QString copy = box.MakeFile(QStringLiteral("work/copy.wav"), "the copy");
    box.MakeFolder(QStringLiteral("out"));
    box.MakeFolder(QStringLiteral("gone"));
    const QStringList targets{box.Path(QStringLiteral("out/a.wav")),
                              box.Path(QStringLiteral("gone/b.wav"))};
    const QStringList sources{source, source2};
    TargetRules rules([&](int row) { return sources.at(row); },
                      [&](int row) { return targets.at(row); }, WindowPolicy());
    rules.AddRow();
    rules.AddRow();
    // Decisions() returns the list made by the Decide call just before it.
    ASSERT_TRUE(rules.Decide()[0].save);
    ASSERT_TRUE(rules.Decisions()[1].save);
    // The free target is taken after Decide; Save must leave this file as it is.
    box.MakeFile(QStringLiteral("out/a.wav"), "another program's copy");
    // Renaming the folder removes the second row's target folder between the decision and the
    // save.
    ASSERT_TRUE(QDir(box.Root()).rename(QStringLiteral("gone"), QStringLiteral("moved")));

    const SaveOutcome appeared = rules.Save(0, copy);
    EXPECT_FALSE(appeared.saved);
    EXPECT_EQ(appeared.reason, reasons::Appeared());
    EXPECT_EQ(test::ReadBytes(box.Path(QStringLiteral("out/a.wav"))),
              QByteArray("another program's copy"));

    const SaveOutcome gone = rules.Save(1, copy);
    EXPECT_FALSE(gone.saved);
    // folderGone lets a caller stop saving; nothing is written into the renamed folder either.
    EXPECT_TRUE(gone.folderGone);
    EXPECT_FALSE(QFileInfo::exists(box.Path(QStringLiteral("moved/b.wav"))));
    // out holds only the other program's file, so the refused save left no temporary file behind.
    EXPECT_EQ(QDir(box.Path(QStringLiteral("out")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
              1)
        << "no temporary file is left";
}

// Two programs save 50 copies of the same names into one folder at once: every name holds
// one whole copy, each name is saved by exactly one of them, and the other is told.
TEST(TargetRules, TwoProcessesSavingIntoOneFolderNeverReplaceEachOther) {
    constexpr int kFiles = 50;
    test::Sandbox box;
    const QString out = box.MakeFolder(QStringLiteral("out"));
    QStringList sources;
    for (int i = 0; i < kFiles; ++i) {
        sources << box.MakeFile(QStringLiteral("in/take%1.wav").arg(i), "source");
    }
    // 64 KiB of one letter per process, so any mixed or partly written file fails the check at the
    // end.
    const QString copyA = box.MakeFile(QStringLiteral("work/a.wav"), QByteArray(65536, 'A'));
    const QString copyB = box.MakeFile(QStringLiteral("work/b.wav"), QByteArray(65536, 'B'));
    // ready carries a byte from each child to the parent once it has decided, go carries the
    // parent's start byte, and report[c] carries each child's counts back.
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    int report[2][2];
    ASSERT_EQ(::pipe(report[0]), 0);
    ASSERT_EQ(::pipe(report[1]), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // Each child runs the whole save on its own and ends with _exit, so only the parent
        // returns to the test framework.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            TargetRules rules(
                [&](int row) { return sources.at(row); },
                [&](int row) { return TargetPath(out, fs::LastName(sources.at(row))); },
                CommandLinePolicy());
            for (int row = 0; row < sources.size(); ++row) rules.AddRow();
            // Decide runs before either child has written anything, so both see every name as
            // free.
            rules.Decide();
            char byte = 1;
            (void)::write(ready[1], &byte, 1);
            (void)::read(go[0], &byte, 1);  // both decided, then both save at once
            int saved = 0, appeared = 0;
            for (int i = 0; i < kFiles; ++i) {
                // Child 0 saves copyA and child 1 saves copyB, so the winner of each name can be
                // read from its bytes.
                const SaveOutcome outcome = rules.Save(i, c == 0 ? copyA : copyB);
                if (outcome.saved) ++saved;
                if (outcome.reason == reasons::Appeared()) ++appeared;
            }
            const int counts[2] = {saved, appeared};
            (void)::write(report[c][1], counts, sizeof counts);
            ::_exit(rules.Finish().isEmpty() ? 0 : 1);
        }
    }
    char decided[2];
    // Waits for one byte from each child, so neither can start saving before both have decided.
    for (int c = 0; c < 2; ++c) ASSERT_EQ(::read(ready[0], decided + c, 1), 1);
    const char start[2] = {1, 1};
    // Two bytes, one for each child's blocking read on go.
    ASSERT_EQ(::write(go[1], start, 2), 2);
    int total = 0, told = 0;
    for (int c = 0; c < 2; ++c) {
        int counts[2] = {0, 0};
        ASSERT_EQ(::read(report[c][0], counts, sizeof counts), ssize_t(sizeof counts));
        total += counts[0];
        told += counts[1];
        int status = 0;
        ::waitpid(children[c], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each name was saved exactly once, and the losing process was told Appeared for every name it
    // lost.
    EXPECT_EQ(total, kFiles);
    EXPECT_EQ(told, kFiles);
    const QStringList names =
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Exactly 50 entries: one per name, with no temporary files left behind.
    EXPECT_EQ(names.size(), kFiles) << "no temporary files left";
    for (const QString& name : names) {
        const QByteArray bytes = test::ReadBytes(out + QStringLiteral("/") + name);
        EXPECT_TRUE(bytes == QByteArray(65536, 'A') || bytes == QByteArray(65536, 'B'))
            << S(name) << " is not one whole copy";
    }
}

}  // namespace
}  // namespace quenlyte
