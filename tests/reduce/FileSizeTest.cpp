/*
 * Checks FormatFileSize against a table of byte counts and against a second locale, and checks
 * that FileSize2 gives a real file's length and 0 for anything that is not a regular file.
 * Expected texts come straight from the table, so a change to any unit boundary or rounding shows
 * up here.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <sys/stat.h>
#include <unistd.h>

#include "reduce/FileSize.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

TEST(FileSize, FormatsEveryRowOfTheTable) {
    struct Case {
        qint64 size;
        const char* text;
    };
    // Rows cover each unit boundary. For example 1536 / 1024 = 1.5 gives "2 KB", and 5000000 /
    // 1048576 ≈ 4.768 gives "4.77 MB". Sizes below 2 give empty text.
    const Case cases[] = {
        {-5, ""},
        {0, ""},
        {1, ""},
        {2, "2 Bytes"},
        {1023, "1,023 Bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {2560, "3 KB"},  // a half goes up
        {1048575, "1,024 KB"},
        {1048576, "1. MB"},
        {1572864, "1.5 MB"},
        {5000000, "4.77 MB"},
        {1073741823, "1,024. MB"},
        {1073741824, "1. GB"},
        {2147483647, "2. GB"},
        {3LL * 1073741824, "3. GB"},  // sizes are 64-bit: no wrap past 2 GiB
        {5LL * 1073741824, "5. GB"},
        {1500LL * 1073741824, "1,500. GB"},
    };
    // The size is streamed on failure so the failing row can be told apart.
    for (const Case& c : cases) EXPECT_EQ(FormatFileSize(c.size), QString::fromUtf8(c.text)) << c.size;
}

TEST(FileSize, TheUsersLocaleDecidesTheSigns) {
    // Default-constructed, so it holds the current default locale; it is set back at the end so
    // later tests see the same signs.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFileSize(1023), QStringLiteral("1.023 Bytes"));
    EXPECT_EQ(FormatFileSize(1572864), QStringLiteral("1,5 MB"));
    EXPECT_EQ(FormatFileSize(1048576), QStringLiteral("1, MB"));
    QLocale::setDefault(saved);
}

TEST(FileSize, MeasuresRealFilesAndZeroForAnythingElse) {
    test::Sandbox box;
    EXPECT_EQ(FileSize2(box.MakeFile(QStringLiteral("three"), "abc")), 3);
    EXPECT_EQ(FileSize2(box.MakeFile(QStringLiteral("empty"), QByteArray())), 0);
    EXPECT_EQ(FileSize2(box.Path(QStringLiteral("missing"))), 0);
    EXPECT_EQ(FileSize2(QString()), 0);
    EXPECT_EQ(FileSize2(box.MakeFolder(QStringLiteral("folder"))), 0);
    const QString fifo = box.Path(QStringLiteral("fifo"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    EXPECT_EQ(FileSize2(fifo), 0);

    // A sparse 3 GiB file measures its full length.
    const QString big = box.MakeFile(QStringLiteral("big.wav"), QByteArray());
    // truncate makes a sparse file, so the 3 GiB length costs no disk space.
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), 3LL * 1073741824), 0);
    EXPECT_EQ(FileSize2(big), 3LL * 1073741824);
    EXPECT_EQ(FormatFileSize(FileSize2(big)), QStringLiteral("3. GB"));
}

}  // namespace
}  // namespace quenlyte
