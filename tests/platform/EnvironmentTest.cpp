#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// The files "beside the program" are beside it in a build tree and in the data folder of an
// installed tree; a bin folder without that data folder keeps them beside the program.
TEST(Environment, FilesBesideTheProgramComeFromTheDataFolderOfAnInstall) {
    test::Sandbox box;
    box.MakeFolder(QStringLiteral("build/src"));
    box.MakeFolder(QStringLiteral("prefix/bin"));
    box.MakeFolder(QStringLiteral("prefix/share/quenlyte/Samples"));
    box.MakeFolder(QStringLiteral("bare/bin"));
    struct Case {
        const char* programFolder;
        const char* expected;
    };
    const Case cases[] = {
        {"build/src", "build/src/Samples"},
        {"prefix/bin", "prefix/share/quenlyte/Samples"},
        {"bare/bin", "bare/bin/Samples"},
    };
    for (const Case& c : cases) {
        const Environment environment(box.Path(QString::fromLatin1(c.programFolder)),
                                      box.Path(QStringLiteral("temp")));
        EXPECT_EQ(environment.InProgramFolder(QStringLiteral("Samples")),
                  box.Path(QString::fromLatin1(c.expected)))
            << c.programFolder;
    }
}

}  // namespace
}  // namespace quenlyte
