// quenlyte-cli run as a process, as a script would run it, over real WAV files made by sox.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <csignal>
#include <map>

#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

std::string S(const QString& text) { return text.toStdString(); }

struct CliResult {
    int status = -1;
    QStringList lines;  // standard output, line by line
    QString errors;     // standard error
};

// A sandbox with a temporary and a cache folder of its own, for the program's work folder.
class CliSandbox : public test::Sandbox {
public:
    CliSandbox() {
        MakeFolder(QStringLiteral("temp"));
        MakeFolder(QStringLiteral("cache"));
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TEMP"), Path(QStringLiteral("temp")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), Path(QStringLiteral("cache")));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return environment;
    }

    // Starts quenlyte-cli in folder (the sandbox when empty).
    void Start(QProcess& process, const QStringList& arguments, const QString& folder = {}) const {
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(folder.isEmpty() ? Root() : folder);
        process.start(QStringLiteral(QUENLYTE_CLI), arguments);
    }

    CliResult Run(const QStringList& arguments, const QString& folder = {},
                  const QByteArray& input = {}) const {
        QProcess process;
        Start(process, arguments, folder);
        CliResult result;
        if (!process.waitForStarted()) return result;
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(300000);
        QString out = QString::fromUtf8(process.readAllStandardOutput());
        if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
        if (!out.isEmpty()) result.lines = out.split(QLatin1Char('\n'));
        result.errors = QString::fromUtf8(process.readAllStandardError());
        if (process.exitStatus() == QProcess::NormalExit) result.status = process.exitCode();
        return result;
    }

    // Every file below the temporary folder: a run leaves none behind.
    QStringList TempFiles() const { return Files(QStringLiteral("temp")); }

    // The files below a folder of the sandbox, with their sizes and times, for "nothing
    // changed"; relative paths.
    QStringList Files(const QString& relative = {}) const {
        QStringList files;
        const QString root = relative.isEmpty() ? Root() : Path(relative);
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files.append(QDir(root).relativeFilePath(info.filePath()) + QLatin1Char(' ') +
                         QString::number(info.size()) + QLatin1Char(' ') +
                         QString::number(info.lastModified().toMSecsSinceEpoch()));
        }
        files.sort();
        return files;
    }
};

// The fields of an output line.
QStringList Fields(const QString& line) { return line.split(QLatin1Char('\t')); }

// The second field of every line but the summary: the paths, in output order.
QStringList LinePaths(const CliResult& result) {
    QStringList paths;
    for (qsizetype i = 0; i + 1 < result.lines.size(); ++i)
        paths.append(Fields(result.lines[i]).value(1));
    return paths;
}

// Expects a whole one-channel copy of source at copy: every sample frame is there.
void ExpectWholeCopy(const QString& source, const QString& copy) {
    EXPECT_EQ(test::ChannelCount(copy), 1) << S(copy);
    EXPECT_EQ(test::SampleFrames(copy), test::SampleFrames(source)) << S(copy);
}

// A WAV whose header counts no audio, as a recorder leaves it when it stops unexpectedly.
QString MakeUnfinished(const test::Sandbox& box, const QString& name) {
    const QString path = box.MakeWav(name, 2, 0.3);
    QByteArray bytes = test::ReadBytes(path);
    qToLittleEndian<quint32>(36, bytes.data() + 4);
    qToLittleEndian<quint32>(0, bytes.data() + 40);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

const QStringList kHostileNames = {
    QStringLiteral("plain.wav"),     QStringLiteral("br[a]ck.wav"),   QStringLiteral("st*r.wav"),
    QStringLiteral("qu'o\"te.wav"),  QStringLiteral("$HOME.wav"),     QStringLiteral("-lead.wav"),
    QStringLiteral("new\nline.wav"), QStringLiteral("sp ace;|&.wav"),
};

TEST(Cli, GoodBadAndHostileNamesGiveTheirLinesStatusAndWholeCopies) {
    CliSandbox box;
    const QString rec = box.MakeFolder(QStringLiteral("rec"));
    for (const QString& name : kHostileNames) box.MakeWav(QStringLiteral("rec/") + name);
    box.MakeFile(QStringLiteral("rec/junk.wav"), "not a recording at all");
    box.MakeFile(QStringLiteral("rec/empty.wav"), QByteArray());
    MakeUnfinished(box, QStringLiteral("rec/unfinished.wav"));

    // Relative names from inside the folder, "--" before them: a name beginning with "-" is
    // a file, and no character of any name reaches a shell or SoX's option parser.
    QStringList inputs = kHostileNames;
    inputs.insert(2, QStringLiteral("junk.wav"));
    inputs.insert(5, QStringLiteral("unfinished.wav"));
    inputs.append(QStringLiteral("empty.wav"));
    inputs.append(QStringLiteral("missing.wav"));
    const CliResult result = box.Run(QStringList{QStringLiteral("--")} + inputs, rec);

    EXPECT_EQ(result.status, 1) << S(result.errors);
    ASSERT_EQ(result.lines.size(), inputs.size() + 1) << S(result.lines.join(QLatin1Char('\n')));
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const QString& name = inputs[i];
        const QStringList fields = Fields(result.lines[i]);
        const QString copy = rec + QLatin1Char('/') +
                             name.left(name.lastIndexOf(QLatin1Char('.'))) +
                             QStringLiteral("-reduced.wav");
        EXPECT_EQ(fields.value(1), QString(name).replace(QLatin1Char('\n'), QLatin1String("\\n")));
        if (kHostileNames.contains(name)) {
            EXPECT_EQ(fields.value(0), QStringLiteral("reduced")) << S(result.lines[i]);
            EXPECT_EQ(fields.value(2), QStringLiteral("34 KB → 17 KB")) << S(result.lines[i]);
            ExpectWholeCopy(rec + QLatin1Char('/') + name, copy);
        } else if (name == QLatin1String("unfinished.wav")) {
            // Rescued: every sample in the file, with a warning that says so.
            EXPECT_EQ(fields.value(0), QStringLiteral("warning")) << S(result.lines[i]);
            EXPECT_TRUE(fields.value(3).contains(QStringLiteral("unfinished recording")));
            EXPECT_EQ(test::SampleFrames(copy), 13230);
        } else {
            EXPECT_EQ(fields.value(0), QStringLiteral("failed")) << S(result.lines[i]);
            EXPECT_FALSE(fields.value(2).isEmpty());
            EXPECT_FALSE(QFileInfo::exists(copy)) << S(copy);
        }
    }
    EXPECT_TRUE(
        result.lines.last().startsWith(QStringLiteral("8 reduced, 1 with warnings, 3 failed; ")))
        << S(result.lines.last());
    EXPECT_EQ(box.TempFiles(), QStringList());
    EXPECT_EQ(result.errors, QString());  // standard error is no terminal: no progress
}

// A folder gives its WAV files as "Add All WAV File(s) In Folder" does, in the same order.
TEST(Cli, AFolderGivesTheWavFilesTheWindowWouldAdd) {
    CliSandbox box;
    for (const char* name : {"b.wav", "a.WAV", "deep/c.wav", "deep/er/d.wav", "~skip.wav"})
        box.MakeWav(QStringLiteral("rec/") + QString::fromLatin1(name));
    box.MakeFile(QStringLiteral("rec/notes.txt"));
    FileListModel expected;
    test::FakeDialogs dialogs;
    AppendFolderTree(expected, box.Path(QStringLiteral("rec")), QStringLiteral("*.wav"), dialogs);
    ASSERT_EQ(expected.Count(), 4);

    const CliResult result = box.Run({QStringLiteral("-o"), box.MakeFolder(QStringLiteral("out")),
                                      box.Path(QStringLiteral("rec/"))});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(LinePaths(result), expected.Texts());
    EXPECT_EQ(box.Files(QStringLiteral("out")).size(), 4);
}

TEST(Cli, ACopyReplacesASourceOnlyWhenAllowedAndOnlyItsOwn) {
    CliSandbox box;
    const QString one = box.MakeWav(QStringLiteral("one.wav"));
    const QString other = box.MakeWav(QStringLiteral("a/other.wav"));
    const QString second = box.MakeWav(QStringLiteral("out/other.wav"));
    const QString twin = box.MakeWav(QStringLiteral("b/other.wav"));
    const QByteArray oneBefore = test::ReadBytes(one);
    const QByteArray otherBefore = test::ReadBytes(other);
    const qint64 frames = test::SampleFrames(one);

    // Refused without --replace-originals: the original stays byte for byte.
    CliResult result = box.Run({QStringLiteral("--keep-names"), QStringLiteral("one.wav")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Fields(result.lines.value(0)).value(0), QStringLiteral("failed"));
    EXPECT_TRUE(result.lines.value(0).contains(QStringLiteral("--replace-originals")));
    EXPECT_EQ(test::ReadBytes(one), oneBefore);

    // Allowed: the original is replaced by its whole one-channel copy, nothing else is left.
    const QStringList filesBefore = box.Files();
    result = box.Run({QStringLiteral("--keep-names"), QStringLiteral("--replace-originals"),
                      QStringLiteral("one.wav")});
    EXPECT_EQ(result.status, 0) << S(result.lines.join(QLatin1Char('\n')));
    EXPECT_EQ(test::ChannelCount(one), 1);
    EXPECT_EQ(test::SampleFrames(one), frames);
    EXPECT_EQ(box.Files().size(), filesBefore.size());
    EXPECT_EQ(box.TempFiles(), QStringList());

    // Into out/ under the same names: a/other.wav's copy would replace out/other.wav, which
    // is an input itself, and b/other.wav's copy would take the name out/other.wav's copy
    // takes. Both are refused even with --replace-originals; out/other.wav replaces itself.
    result = box.Run({QStringLiteral("--keep-names"), QStringLiteral("--replace-originals"),
                      QStringLiteral("-o"), QStringLiteral("out"), QStringLiteral("a/other.wav"),
                      QStringLiteral("out/other.wav"), QStringLiteral("b/other.wav"),
                      QStringLiteral("a/../a/other.wav")});
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.lines.size(), 5);
    EXPECT_TRUE(result.lines[0].startsWith(
        QStringLiteral("failed\ta/other.wav\tthe copy would replace another file of this save")))
        << S(result.lines[0]);
    EXPECT_TRUE(result.lines[1].startsWith(QStringLiteral("reduced\tout/other.wav\t")));
    EXPECT_TRUE(result.lines[2].startsWith(
        QStringLiteral("failed\tb/other.wav\tanother file of this save has the same name")))
        << S(result.lines[2]);
    EXPECT_TRUE(result.lines[3].startsWith(QStringLiteral("failed\ta/../a/other.wav\t")));
    EXPECT_EQ(test::ReadBytes(other), otherBefore);
    EXPECT_EQ(test::ChannelCount(second), 1);
    EXPECT_EQ(test::ChannelCount(twin), 2);

    // Two sources whose copies would get one name: the later one is refused.
    result = box.Run({QStringLiteral("-o"), box.MakeFolder(QStringLiteral("flat")),
                      QStringLiteral("a/other.wav"), QStringLiteral("b/other.wav")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.lines.value(0).startsWith(QStringLiteral("reduced\t")));
    EXPECT_EQ(
        result.lines.value(1),
        QStringLiteral("failed\tb/other.wav\tanother file of this save has the same name"));
    ExpectWholeCopy(other, box.Path(QStringLiteral("flat/other-reduced.wav")));
}

// However the files finish, the lines come in input order and the copies are the same.
TEST(Cli, OneJobAndFourJobsGiveTheSameLinesAndCopies) {
    CliSandbox box;
    for (int i = 1; i <= 12; ++i) {
        // Lengths that differ, so that with four jobs the files finish out of order.
        box.MakeWav(QStringLiteral("rec/take%1.wav").arg(i, 2, 10, QLatin1Char('0')), 2,
                    (13 - i) * 0.15);
    }
    box.MakeFile(QStringLiteral("rec/take05.wav"), "broken");
    std::map<int, CliResult> results;
    std::map<int, QStringList> copies;
    for (const int jobs : {1, 4}) {
        const QString out = box.MakeFolder(QStringLiteral("out%1").arg(jobs));
        results[jobs] = box.Run({QStringLiteral("-j"), QString::number(jobs), QStringLiteral("-o"),
                                 out, QStringLiteral("rec")});
        for (const QString& name : QDir(out).entryList(QDir::Files, QDir::Name)) {
            const QString copy = out + QLatin1Char('/') + name;
            copies[jobs].append(name + QLatin1Char(' ') +
                                QString::number(test::ChannelCount(copy)) + QLatin1Char(' ') +
                                QString::number(test::SampleFrames(copy)) + QLatin1Char(' ') +
                                QString::number(QFileInfo(copy).size()));
        }
    }
    EXPECT_EQ(results[1].status, 1);
    EXPECT_EQ(results[1].lines.size(), 13);
    EXPECT_EQ(results[4].status, results[1].status);
    EXPECT_EQ(results[4].lines, results[1].lines);
    EXPECT_EQ(copies[1].size(), 11);
    EXPECT_EQ(copies[4], copies[1]);
}

// A signal in the middle of a run: SoX is ended, the run stops, every copy in the output
// folder is whole, and no temporary or partial file is left anywhere.
TEST(Cli, ASignalMidRunLeavesNoPartialOrTemporaryFile) {
    CliSandbox box;
    constexpr int kFiles = 16;
    for (int i = 1; i <= kFiles; ++i)
        box.MakeWav(QStringLiteral("rec/long%1.wav").arg(i, 2, 10, QLatin1Char('0')), 2, 20);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const QString out = box.MakeFolder(QStringLiteral("out%1").arg(signal));
        QProcess process;
        box.Start(process, {QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("-o"), out,
                            QStringLiteral("rec")});
        ASSERT_TRUE(process.waitForStarted());
        // The first line: files are being reduced and copied now.
        while (!process.canReadLine() && process.waitForReadyRead(60000)) {
        }
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 128 + signal);
        EXPECT_TRUE(process.readAllStandardError().contains("stopped by a signal"));

        const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden);
        EXPECT_GE(written.size(), 1);
        EXPECT_LT(written.size(), kFiles);  // it did stop midway
        for (const QString& name : written) {
            ASSERT_TRUE(name.endsWith(QStringLiteral("-reduced.wav"))) << S(name);
            ExpectWholeCopy(box.Path(QStringLiteral("rec/")) + name.left(name.size() - 12) +
                                QStringLiteral(".wav"),
                            out + QLatin1Char('/') + name);
        }
        // Every file with a line was copied whole.
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_LE(lines.size(), written.size());
        EXPECT_EQ(box.TempFiles(), QStringList());
    }
}

TEST(Cli, AUsageErrorSaysWhyAndWritesNothing) {
    CliSandbox box;
    box.MakeWav(QStringLiteral("x.wav"));
    const QStringList before = box.Files();
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("--bogus"), QStringLiteral("x.wav")},
        {QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("x.wav")},
        {QStringLiteral("--jobs=two"), QStringLiteral("x.wav")},
        {QStringLiteral("-o"), QStringLiteral("no-such-folder"), QStringLiteral("x.wav")},
        {QStringLiteral("-o"), QStringLiteral("x.wav"), QStringLiteral("x.wav")},
        {QStringLiteral("-0"), QStringLiteral("x.wav")},
        {QStringLiteral("--files-from"), QStringLiteral("no-such-list")},
        {QStringLiteral("-j")},
    };
    for (const QStringList& arguments : cases) {
        const CliResult result = box.Run(arguments);
        EXPECT_EQ(result.status, 2) << S(arguments.join(QLatin1Char(' ')));
        EXPECT_EQ(result.lines, QStringList()) << S(arguments.join(QLatin1Char(' ')));
        EXPECT_TRUE(result.errors.startsWith(QStringLiteral("quenlyte-cli: "))) << S(result.errors);
        EXPECT_EQ(box.Files(), before);
    }
}

// --files-from: a list of paths read whole, in its order; with -0 a name may hold a new line.
TEST(Cli, PathsComeFromAListInItsOrder) {
    CliSandbox box;
    const QString newline = box.MakeWav(QStringLiteral("rec/new\nline.wav"));
    const QString later = box.MakeWav(QStringLiteral("rec/z.wav"));
    const QString earlier = box.MakeWav(QStringLiteral("rec/a.wav"));
    const QString folderFile = box.MakeWav(QStringLiteral("more/m.wav"));
    const QString more = box.Path(QStringLiteral("more"));
    const QString out = box.MakeFolder(QStringLiteral("out"));

    const QByteArray nulList = QFile::encodeName(later) + '\0' + QFile::encodeName(newline) + '\0' +
                               QFile::encodeName(more) + '\0';
    CliResult result = box.Run({QStringLiteral("-0"), QStringLiteral("--files-from"),
                                QStringLiteral("-"), QStringLiteral("-o"), out, earlier},
                               {}, nulList);
    EXPECT_EQ(result.status, 0) << S(result.errors);
    EXPECT_EQ(LinePaths(result),
              (QStringList{earlier, later,
                           QString(newline).replace(QLatin1Char('\n'), QLatin1String("\\n")),
                           folderFile}));

    box.MakeFile(QStringLiteral("list.txt"),
                 QFile::encodeName(later) + "\r\n\n" + QFile::encodeName(earlier) + "\n");
    result =
        box.Run({QStringLiteral("--files-from"), QStringLiteral("list.txt"), QStringLiteral("-q"),
                 QStringLiteral("-o"), box.MakeFolder(QStringLiteral("out2"))});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines, QStringList{QStringLiteral("2 reduced; 69 KB → 35 KB, 34 KB saved")});
}

// -n says what would be written where and writes nothing, not even SoX's work folder; an
// existing file at a target is replaced only with --overwrite; -q leaves only the failures
// and the summary.
TEST(Cli, DryRunWritesNothingAndQuietPrintsOnlyFailures) {
    CliSandbox box;
    box.MakeWav(QStringLiteral("rec/a.wav"));
    box.MakeWav(QStringLiteral("rec/b.wav"));
    box.MakeFile(QStringLiteral("rec/b-reduced.wav"), "an older copy");
    box.MakeFile(QStringLiteral("rec/junk.wav"));
    const QStringList before = box.Files();

    CliResult result = box.Run({QStringLiteral("-n"), QStringLiteral("rec/a.wav"),
                                QStringLiteral("rec/b.wav"), QStringLiteral("rec/gone.wav")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.lines,
              (QStringList{
                  QStringLiteral("would reduce\trec/a.wav\t→ rec/a-reduced.wav"),
                  QStringLiteral("failed\trec/b.wav\ta file of that name exists (--overwrite "
                                 "replaces it)"),
                  QStringLiteral("failed\trec/gone.wav\tno such file"),
                  QStringLiteral("1 would be reduced, 2 would fail (dry run: nothing written)")}));
    result = box.Run({QStringLiteral("-n"), QStringLiteral("--overwrite"), QStringLiteral("rec/b.wav")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines.value(0),
              QStringLiteral("would reduce\trec/b.wav\t→ rec/b-reduced.wav (replaced)"));
    EXPECT_EQ(box.Files(), before);

    // Without --overwrite the older copy stays; with it, it is replaced by the whole copy.
    result = box.Run({QStringLiteral("rec/b.wav")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::ReadBytes(box.Path(QStringLiteral("rec/b-reduced.wav"))), "an older copy");
    result = box.Run({QStringLiteral("--overwrite"), QStringLiteral("rec/b.wav")});
    EXPECT_EQ(result.status, 0);
    ExpectWholeCopy(box.Path(QStringLiteral("rec/b.wav")),
                    box.Path(QStringLiteral("rec/b-reduced.wav")));

    result = box.Run(
        {QStringLiteral("-q"), QStringLiteral("rec/a.wav"), QStringLiteral("rec/junk.wav")});
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.lines.size(), 2);
    EXPECT_TRUE(result.lines[0].startsWith(QStringLiteral("failed\trec/junk.wav\t")));
    EXPECT_EQ(result.lines[1], QStringLiteral("1 reduced, 1 failed; 34 KB → 17 KB, 17 KB saved"));
}

// On a terminal, standard error shows the progress line; the lines stay whole.
TEST(Cli, ATerminalShowsProgress) {
    CliSandbox box;
    box.MakeWav(QStringLiteral("take1.wav"));
    box.MakeWav(QStringLiteral("take2.wav"));
    QProcess script;  // runs the program on a pseudo-terminal
    script.setProcessEnvironment(box.Environment());
    script.setWorkingDirectory(box.Root());
    script.start(QStringLiteral("script"),
                 {QStringLiteral("-qec"), QStringLiteral(QUENLYTE_CLI " -j 1 take1.wav take2.wav"),
                  QStringLiteral("/dev/null")});
    ASSERT_TRUE(script.waitForFinished(60000));
    const QString screen = QString::fromUtf8(script.readAllStandardOutput());
    EXPECT_EQ(script.exitCode(), 0) << S(screen);
    EXPECT_TRUE(screen.contains(QStringLiteral("[ 0/2 ] take1.wav"))) << S(screen);
    for (const char* name : {"take1.wav", "take2.wav"}) {
        EXPECT_TRUE(screen.contains(QStringLiteral("\nreduced\t") + QLatin1String(name) +
                                    QLatin1Char('\t')) ||
                    screen.contains(QStringLiteral("\033[Kreduced\t") + QLatin1String(name) +
                                    QLatin1Char('\t')))
            << S(screen);
    }
}

}  // namespace
}  // namespace quenlyte
