// quenlyte-cli run as a process, as a script would run it, over real WAV files made by sox.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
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

// The second field of every record: the paths, in output order.
QStringList LinePaths(const CliResult& result) {
    QStringList paths;
    for (const QString& line : result.lines) paths.append(Fields(line).value(1));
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
    // Exactly one record per input, six fields each; the summary is on standard error.
    ASSERT_EQ(result.lines.size(), inputs.size()) << S(result.lines.join(QLatin1Char('\n')));
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const QString& name = inputs[i];
        const QStringList fields = Fields(result.lines[i]);
        const QString copy = rec + QLatin1Char('/') +
                             name.left(name.lastIndexOf(QLatin1Char('.'))) +
                             QStringLiteral("-reduced.wav");
        const auto escaped = [](QString text) {
            return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        };
        ASSERT_EQ(fields.size(), 6) << S(result.lines[i]);
        EXPECT_EQ(fields.value(1), escaped(name));
        if (kHostileNames.contains(name)) {
            EXPECT_EQ(fields.value(0), QStringLiteral("reduced")) << S(result.lines[i]);
            EXPECT_EQ(fields.value(2).toLongLong(),
                      QFileInfo(rec + QLatin1Char('/') + name).size());
            EXPECT_EQ(fields.value(3).toLongLong(), QFileInfo(copy).size());
            EXPECT_EQ(fields.value(4), escaped(QFileInfo(copy).fileName()));
            ExpectWholeCopy(rec + QLatin1Char('/') + name, copy);
        } else if (name == QLatin1String("unfinished.wav")) {
            // Rescued: every sample in the file, with a warning that says so.
            EXPECT_EQ(fields.value(0), QStringLiteral("warning")) << S(result.lines[i]);
            EXPECT_TRUE(fields.value(5).contains(QStringLiteral("unfinished recording")));
            EXPECT_EQ(test::SampleFrames(copy), 13230);
        } else {
            EXPECT_EQ(fields.value(0), QStringLiteral("failed")) << S(result.lines[i]);
            EXPECT_EQ(fields.value(3), QString());
            EXPECT_EQ(fields.value(4), QString());
            EXPECT_FALSE(fields.value(5).isEmpty());
            EXPECT_FALSE(QFileInfo::exists(copy)) << S(copy);
            // Standard output is no terminal: each failure is told on standard error too.
            EXPECT_TRUE(result.errors.contains(QStringLiteral("failed: ") + name));
        }
    }
    EXPECT_TRUE(result.errors.contains(QStringLiteral("\n8 reduced, 1 with warnings, 3 failed; ")))
        << S(result.errors);
    EXPECT_EQ(box.TempFiles(), QStringList());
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
    ASSERT_EQ(result.lines.size(), 4);
    EXPECT_TRUE(result.lines[0].startsWith(QStringLiteral("failed\ta/other.wav\t")));
    EXPECT_EQ(Fields(result.lines[0]).value(5),
              QStringLiteral("the copy would replace another file of this save"));
    EXPECT_TRUE(result.lines[1].startsWith(QStringLiteral("reduced\tout/other.wav\t")));
    EXPECT_EQ(Fields(result.lines[1]).value(4), QStringLiteral("out/other.wav"));
    EXPECT_EQ(Fields(result.lines[2]).value(5),
              QStringLiteral("another file of this save has the same name"))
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
    EXPECT_EQ(result.lines.value(1),
              QStringLiteral("failed\tb/other.wav\t") + Fields(result.lines.value(1)).value(2) +
                  QStringLiteral("\t\t\tanother file of this save has the same name"));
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
    EXPECT_EQ(results[1].lines.size(), 12);
    EXPECT_EQ(results[4].status, results[1].status);
    EXPECT_EQ(results[4]
                  .lines.join(QLatin1Char('\n'))
                  .replace(QStringLiteral("out4"), QStringLiteral("out1")),
              results[1].lines.join(QLatin1Char('\n')));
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
        // It cleans up, then dies of the signal it received, as a shell expects.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), signal);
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
        // Every file reported reduced was copied whole; the files whose SoX the stop ended
        // are "interrupted", never failed.
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_LE(lines.filter(QRegularExpression(QStringLiteral("^reduced\t"))).size(),
                  written.size());
        EXPECT_GE(lines.filter(QRegularExpression(QStringLiteral("^interrupted\t"))).size(), 1);
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^failed\t"))), QStringList());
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
        {QStringLiteral("--mix"), QStringLiteral("diagonal"), QStringLiteral("x.wav")},
        {QStringLiteral("--mix"), QStringLiteral("0"), QStringLiteral("x.wav")},
    };
    for (const QStringList& arguments : cases) {
        const CliResult result = box.Run(arguments);
        EXPECT_EQ(result.status, 2) << S(arguments.join(QLatin1Char(' ')));
        EXPECT_EQ(result.lines, QStringList()) << S(arguments.join(QLatin1Char(' ')));
        EXPECT_TRUE(result.errors.startsWith(QStringLiteral("quenlyte-cli: "))) << S(result.errors);
        EXPECT_EQ(box.Files(), before);
    }
    // The messages that say what to do: an unknown option named whole, and why
    // --replace-originals needs --keep-names.
    CliResult result = box.Run({QStringLiteral("-dash.wav")});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.errors.contains(QStringLiteral(
        "unknown option '-dash.wav' (use -- before a file name that begins with -)")))
        << S(result.errors);
    result = box.Run({QStringLiteral("-o"), QStringLiteral("-dir"), QStringLiteral("--bogus=1"),
                      QStringLiteral("x.wav")});
    EXPECT_TRUE(result.errors.contains(QStringLiteral("unknown option '--bogus=1'")))
        << S(result.errors);
    result = box.Run({QStringLiteral("--replace-originals"), QStringLiteral("x.wav")});
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("--replace-originals needs --keep-names")))
        << S(result.errors);
    EXPECT_EQ(box.Files(), before);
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
    EXPECT_EQ(LinePaths(result), (QStringList{later, earlier}));
    EXPECT_EQ(result.errors, QString());  // -q: no summary
}

// -n says what would be written where and writes nothing, not even SoX's work folder; an
// existing file at a target is replaced only with --overwrite; -q leaves out the summary.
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
    const QString size = QString::number(QFileInfo(box.Path(QStringLiteral("rec/a.wav"))).size());
    EXPECT_EQ(result.lines,
              (QStringList{QStringLiteral("would reduce\trec/a.wav\t") + size +
                               QStringLiteral("\t\trec/a-reduced.wav\t"),
                           QStringLiteral("failed\trec/b.wav\t") + size +
                               QStringLiteral("\t\t\ta file of that name exists (--overwrite "
                                              "replaces it)"),
                           QStringLiteral("failed\trec/gone.wav\t\t\t\tno such file")}));
    EXPECT_TRUE(result.errors.endsWith(
        QStringLiteral("1 would be reduced, 2 would fail (dry run: nothing written)\n")))
        << S(result.errors);
    result =
        box.Run({QStringLiteral("-n"), QStringLiteral("--overwrite"), QStringLiteral("rec/b.wav")});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.lines.value(0), QStringLiteral("would reduce\trec/b.wav\t") + size +
                                         QStringLiteral("\t\trec/b-reduced.wav\treplaces an "
                                                        "existing file"));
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
    EXPECT_TRUE(result.lines[0].startsWith(QStringLiteral("reduced\trec/a.wav\t")));
    EXPECT_TRUE(result.lines[1].startsWith(QStringLiteral("failed\trec/junk.wav\t")));
    EXPECT_TRUE(result.lines[1].endsWith(QStringLiteral("\tnot a WAV file"))) << S(result.lines[1]);
    EXPECT_FALSE(result.errors.contains(QStringLiteral("reduced")));  // no summary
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

// Runs a shell script with the program's path as $CLI, in the sandbox; for what a script
// does around the program (signals set up before it starts, pipes, limits, loops).
CliResult RunShell(const CliSandbox& box, const QString& script, const QStringList& extra = {}) {
    QProcess shell;
    QProcessEnvironment environment = box.Environment();
    environment.insert(QStringLiteral("CLI"), QStringLiteral(QUENLYTE_CLI));
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(box.Root());
    shell.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script} + extra);
    CliResult result;
    if (!shell.waitForFinished(300000)) return result;
    QString out = QString::fromUtf8(shell.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    if (!out.isEmpty()) result.lines = out.split(QLatin1Char('\n'));
    result.errors = QString::fromUtf8(shell.readAllStandardError());
    if (shell.exitStatus() == QProcess::NormalExit) result.status = shell.exitCode();
    return result;
}

// What could not be read gives a failed record and status 1, never silence: a folder and a
// file the user may not read, a folder named alone. Root reads everything, so the program
// runs as nobody.
TEST(Cli, WhatCannotBeReadIsReportedAndFailsTheRun) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        std::printf("[  SKIP    ] needs root (to run as nobody) and a user nobody\n");
        return;
    }
    CliSandbox box;
    box.MakeWav(QStringLiteral("rec/ok.wav"));
    box.MakeWav(QStringLiteral("rec/locked/hidden.wav"));
    const QString secret = box.MakeWav(QStringLiteral("rec/secret.wav"));
    // nobody may walk to the sandbox, write beside the sources and in its temporary folder.
    // The folders above it only gain the right to be read and walked through: their other
    // bits (the sticky, world-writable temporary folder's) stay.
    for (QString path = box.Root(); path != QLatin1String("/"); path = QFileInfo(path).path()) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(path);
        if (::stat(native.constData(), &st) == 0)
            ::chmod(native.constData(), (st.st_mode & 07777) | 0055);
    }
    ::chmod(QFile::encodeName(box.Path(QStringLiteral("rec"))).constData(), 0777);
    ::chmod(QFile::encodeName(box.Path(QStringLiteral("temp"))).constData(), 0777);
    ::chmod(QFile::encodeName(box.Path(QStringLiteral("cache"))).constData(), 0777);
    ::chmod(QFile::encodeName(box.Path(QStringLiteral("rec/locked"))).constData(), 0);
    ::chmod(QFile::encodeName(secret).constData(), 0);

    const QString asNobody =
        QStringLiteral("setpriv --reuid=nobody --regid=%1 --clear-groups -- \"$CLI\" ")
            .arg(nobody->pw_gid);
    CliResult result = RunShell(box, asNobody + QStringLiteral("rec"));
    EXPECT_EQ(result.status, 1) << S(result.errors);
    QStringList statuses;
    for (const QString& line : result.lines)
        statuses.append(Fields(line).value(0) + QLatin1Char(' ') + Fields(line).value(1));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("reduced rec/ok.wav"),
                                     QStringLiteral("failed rec/locked"),
                                     QStringLiteral("failed rec/secret.wav")}))
        << S(result.lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(result.lines.value(1).endsWith(QStringLiteral("permission denied")));

    result = RunShell(box, asNobody + QStringLiteral("rec/locked/"));
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.lines.size(), 1);
    EXPECT_TRUE(result.lines[0].startsWith(QStringLiteral("failed\trec/locked\t")));
    ::chmod(QFile::encodeName(box.Path(QStringLiteral("rec/locked"))).constData(), 0755);

    // A folder named on its own that holds no WAV file is skipped, and says so.
    box.MakeFile(QStringLiteral("empty/notes.txt"));
    result = box.Run({QStringLiteral("empty")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.lines,
              QStringList{QStringLiteral("skipped\tempty\t\t\t\tno WAV files in it")});
}

// A name that is not valid UTF-8, found in a folder, given on the command line or in a list:
// a failed record that shows its bytes escaped, and status 1; the other files are reduced.
TEST(Cli, ANameThatIsNotTextIsReportedWithItsBytes) {
    CliSandbox box;
    box.MakeWav(QStringLiteral("rec/good.wav"));
    const QByteArray bad = QFile::encodeName(box.Path(QStringLiteral("rec"))) + "/bad\xff.wav";
    ASSERT_TRUE(
        QFile::copy(box.Path(QStringLiteral("rec/good.wav")), box.Path(QStringLiteral("x"))));
    ASSERT_EQ(
        ::rename(QFile::encodeName(box.Path(QStringLiteral("x"))).constData(), bad.constData()), 0);

    CliResult result = box.Run({QStringLiteral("rec")});
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.lines.size(), 2) << S(result.lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(result.lines[0].startsWith(QStringLiteral("reduced\trec/good.wav\t")));
    EXPECT_TRUE(result.lines[1].startsWith(QStringLiteral("failed\trec/bad\\xff.wav\t")))
        << S(result.lines[1]);

    box.MakeFolder(QStringLiteral("out"));
    result = RunShell(
        box, QStringLiteral(
                 "\"$CLI\" --keep-names -o out \"$(printf 'rec/bad\\377.wav')\" rec/good.wav"));
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.lines.size(), 2) << S(result.lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(result.lines[0].startsWith(QStringLiteral("failed\trec/bad\\xff.wav\t")));
    EXPECT_TRUE(result.lines[1].startsWith(QStringLiteral("reduced\trec/good.wav\t")));

    // Names that Qt reads as the same text stay apart, in a list and on the command line:
    // each is shown by its own bytes.
    box.MakeFile(QStringLiteral("list"), QByteArray("rec/bad\xfe.wav\nrec/bad\xff.wav\n"));
    const CliResult fromList = box.Run({QStringLiteral("--files-from"), QStringLiteral("list")});
    const CliResult fromArguments =
        RunShell(box, QStringLiteral("\"$CLI\" \"$(printf 'rec/bad\\376.wav')\" "
                                     "\"$(printf 'rec/bad\\377.wav')\""));
    for (const CliResult& twoNames : {fromList, fromArguments}) {
        EXPECT_EQ(twoNames.status, 1);
        ASSERT_EQ(twoNames.lines.size(), 2) << S(twoNames.lines.join(QLatin1Char('\n')));
        EXPECT_TRUE(twoNames.lines[0].startsWith(QStringLiteral("failed\trec/bad\\xfe.wav\t")))
            << S(twoNames.lines[0]);
        EXPECT_TRUE(twoNames.lines[1].startsWith(QStringLiteral("failed\trec/bad\\xff.wav\t")))
            << S(twoNames.lines[1]);
    }
    ::unlink(bad.constData());
}

// Signals as a shell uses them: one ignored at start (nohup) stays ignored; Ctrl+C reaches
// the whole foreground group, and a loop around the program ends with it.
TEST(Cli, SignalsAsAShellExpects) {
    CliSandbox box;
    for (int i = 1; i <= 4; ++i) box.MakeWav(QStringLiteral("rec/take%1.wav").arg(i), 2, 1.5);

    // SIGHUP ignored before the program starts: a hangup mid-run changes nothing.
    CliResult result = RunShell(
        box, QStringLiteral("trap '' HUP; \"$CLI\" -j 1 -o \"$(mktemp -d -p .)\" rec & pid=$!; "
                            "sleep 0.5; kill -HUP $pid; wait $pid; echo \"status $?\""));
    EXPECT_EQ(result.lines.value(result.lines.size() - 1), QStringLiteral("status 0"))
        << S(result.errors);
    EXPECT_EQ(result.lines.filter(QRegularExpression(QStringLiteral("^reduced\t"))).size(), 4);

    // SIGINT to the shell's whole process group, as the terminal sends Ctrl+C: the program
    // cleans up and dies of it, so bash ends its loop instead of starting the next pass.
    // SoX has a group of its own: it is ended by the program, and no copy fails.
    QProcess loop;
    QProcessEnvironment environment = box.Environment();
    environment.insert(QStringLiteral("CLI"), QStringLiteral(QUENLYTE_CLI));
    loop.setProcessEnvironment(environment);
    loop.setWorkingDirectory(box.Root());
    loop.start(QStringLiteral("setsid"),
               {QStringLiteral("bash"), QStringLiteral("-c"),
                QStringLiteral("for pass in 1 2 3; do mkdir out$pass; echo pass $pass; "
                               "\"$CLI\" -j 1 -o out$pass rec; done; echo loop went on")});
    ASSERT_TRUE(loop.waitForStarted());
    while (!loop.readAllStandardOutput().contains("reduced") && loop.waitForReadyRead(60000)) {
    }
    ::kill(-static_cast<pid_t>(loop.processId()), SIGINT);
    ASSERT_TRUE(loop.waitForFinished(60000));
    const QString rest = QString::fromUtf8(loop.readAllStandardOutput());
    EXPECT_FALSE(rest.contains(QStringLiteral("pass 2"))) << S(rest);
    EXPECT_FALSE(rest.contains(QStringLiteral("loop went on"))) << S(rest);
    EXPECT_FALSE(rest.contains(QStringLiteral("failed"))) << S(rest);
    EXPECT_FALSE(QFileInfo::exists(box.Path(QStringLiteral("out2"))));
    EXPECT_EQ(box.TempFiles(), QStringList());
}

// A reader that goes away stops the run: the program cleans up and dies of SIGPIPE.
TEST(Cli, AClosedOutputStopsTheRun) {
    CliSandbox box;
    for (int i = 1; i <= 10; ++i)
        box.MakeWav(QStringLiteral("rec/take%1.wav").arg(i, 2, 10, QLatin1Char('0')), 2, 0.5);
    box.MakeFolder(QStringLiteral("out"));
    const CliResult result = RunShell(
        box,
        QStringLiteral("\"$CLI\" -j 1 -o out rec | head -n 1; echo \"status ${PIPESTATUS[0]}\""));
    ASSERT_EQ(result.lines.size(), 2) << S(result.errors);
    EXPECT_TRUE(result.lines[0].startsWith(QStringLiteral("reduced\t")));
    EXPECT_EQ(result.lines[1], QStringLiteral("status 141"));
    EXPECT_LT(QDir(box.Path(QStringLiteral("out"))).entryList(QDir::Files).size(), 10);
    EXPECT_EQ(box.TempFiles(), QStringList());
}

// --json: one object per input and a summary object, read back with a JSON parser; the
// text output under the C locale keeps to ASCII.
TEST(Cli, JsonRecordsParseBackAndTheCLocaleKeepsToAscii) {
    CliSandbox box;
    const QString good = box.MakeWav(QString::fromUtf8("rec/caf\xc3\xa9\ttab.wav"));
    box.MakeFile(QStringLiteral("rec/junk.wav"), "not a recording");
    CliResult result = box.Run({QStringLiteral("--json"), QStringLiteral("rec")});
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(result.lines.size(), 3) << S(result.lines.join(QLatin1Char('\n')));
    std::vector<QJsonObject> objects;
    for (const QString& line : result.lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << S(line);
        objects.push_back(document.object());
    }
    const QString copy = box.Path(QString::fromUtf8("rec/caf\xc3\xa9\ttab-reduced.wav"));
    EXPECT_EQ(objects[0].value(QStringLiteral("status")).toString(), QStringLiteral("reduced"));
    EXPECT_EQ(objects[0].value(QStringLiteral("verdict")).toString(), QStringLiteral("reduced"));
    EXPECT_EQ(objects[0].value(QStringLiteral("source")).toString(),
              QString::fromUtf8("rec/caf\xc3\xa9\ttab.wav"));
    EXPECT_EQ(objects[0].value(QStringLiteral("bytesBefore")).toInteger(), QFileInfo(good).size());
    EXPECT_EQ(objects[0].value(QStringLiteral("bytesAfter")).toInteger(), QFileInfo(copy).size());
    EXPECT_EQ(objects[0].value(QStringLiteral("target")).toString(),
              QString::fromUtf8("rec/caf\xc3\xa9\ttab-reduced.wav"));
    EXPECT_TRUE(objects[0].contains(QStringLiteral("mix")));
    EXPECT_EQ(objects[1].value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_TRUE(objects[1].value(QStringLiteral("target")).isNull());
    EXPECT_FALSE(objects[1].value(QStringLiteral("note")).toString().isEmpty());
    EXPECT_EQ(objects[2].value(QStringLiteral("type")).toString(), QStringLiteral("summary"));
    EXPECT_EQ(objects[2].value(QStringLiteral("reduced")).toInt(), 1);
    EXPECT_EQ(objects[2].value(QStringLiteral("failed")).toInt(), 1);

    const CliResult ascii =
        RunShell(box, QStringLiteral("LC_ALL=C \"$CLI\" --overwrite rec/caf*tab.wav; LC_ALL=C "
                                     "\"$CLI\" --overwrite --json rec/caf*tab.wav"));
    const QByteArray all = (ascii.lines.join(QLatin1Char('\n')) + ascii.errors).toUtf8();
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](char c) { return (c & 0x80) == 0; }))
        << all.toStdString();
    EXPECT_TRUE(
        ascii.lines.value(0).startsWith(QStringLiteral("reduced\trec/caf\\xc3\\xa9\\ttab.wav\t")))
        << S(ascii.lines.value(0));
    EXPECT_TRUE(ascii.errors.contains(QStringLiteral(" -> "))) << S(ascii.errors);
}

// --keep-folders: two files of one name in two subfolders keep their subfolders below -o.
TEST(Cli, KeepFoldersKeepsSameNamedFilesApart) {
    CliSandbox box;
    const QString first = box.MakeWav(QStringLiteral("coll/a/take1.wav"));
    const QString second = box.MakeWav(QStringLiteral("coll/b/deep/take1.wav"), 2, 0.4);
    box.MakeFolder(QStringLiteral("out"));
    const CliResult result = box.Run({QStringLiteral("--keep-folders"), QStringLiteral("-o"),
                                      QStringLiteral("out"), QStringLiteral("coll/")});
    EXPECT_EQ(result.status, 0) << S(result.lines.join(QLatin1Char('\n')));
    EXPECT_EQ(Fields(result.lines.value(0)).value(4), QStringLiteral("out/a/take1-reduced.wav"));
    EXPECT_EQ(Fields(result.lines.value(1)).value(4),
              QStringLiteral("out/b/deep/take1-reduced.wav"));
    ExpectWholeCopy(first, box.Path(QStringLiteral("out/a/take1-reduced.wav")));
    ExpectWholeCopy(second, box.Path(QStringLiteral("out/b/deep/take1-reduced.wav")));
}

// --mix takes one channel, or the mix of all, in place of the choice the look would make;
// a channel the file does not have fails that file.
TEST(Cli, MixTakesTheChannelAsked) {
    CliSandbox box;
    const QString source = box.Path(QStringLiteral("lr.wav"));
    ASSERT_EQ(
        test::RunProgram(QStringLiteral("sox"),
                         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                          QStringLiteral("-c"), QStringLiteral("2"), source,
                          QStringLiteral("synth"), QStringLiteral("0.1"), QStringLiteral("sine"),
                          QStringLiteral("440"), QStringLiteral("sine"), QStringLiteral("660")}),
        0);
    auto channelBytes = [&](const QString& remix) {
        QProcess sox;
        sox.start(QStringLiteral("sox"), {source, QStringLiteral("-t"), QStringLiteral("raw"),
                                          QStringLiteral("-"), QStringLiteral("remix"), remix});
        sox.waitForFinished();
        return sox.readAllStandardOutput();
    };
    auto copyBytes = [&] {
        QProcess sox;
        sox.start(QStringLiteral("sox"),
                  {box.Path(QStringLiteral("lr-reduced.wav")), QStringLiteral("-t"),
                   QStringLiteral("raw"), QStringLiteral("-")});
        sox.waitForFinished();
        return sox.readAllStandardOutput();
    };
    struct Case {
        const char* mix;
        const char* channel;  // the remix that gives the expected samples; "" for a failure
        const char* note;
    };
    const Case cases[] = {
        {"left", "1", "the copy is channel 1, as asked"},
        {"right", "2", "the copy is channel 2, as asked"},
        {"2", "2", "the copy is channel 2, as asked"},
        {"3", "", "the file has no channel 3 (it has 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mix);
        QFile::remove(box.Path(QStringLiteral("lr-reduced.wav")));
        const CliResult result = box.Run({QStringLiteral("--mix"), QLatin1String(c.mix), source});
        const QStringList fields = Fields(result.lines.value(0));
        EXPECT_EQ(fields.value(5), QLatin1String(c.note));
        if (*c.channel == '\0') {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(fields.value(0), QStringLiteral("failed"));
            continue;
        }
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(copyBytes(), channelBytes(QLatin1String(c.channel)));
    }
}

// More jobs than the open-file limit allows: -j is lowered, with a note, and no file fails.
TEST(Cli, JobsAreCappedByTheOpenFileLimit) {
    CliSandbox box;
    constexpr int kFiles = 40;
    for (int i = 1; i <= kFiles; ++i)
        box.MakeWav(QStringLiteral("rec/t%1.wav").arg(i, 2, 10, QLatin1Char('0')), 2, 0.05);
    box.MakeFolder(QStringLiteral("out"));
    const CliResult result =
        RunShell(box, QStringLiteral("ulimit -n 80; \"$CLI\" -j 1024 -o out rec"));
    EXPECT_EQ(result.status, 0) << S(result.errors);
    EXPECT_EQ(result.lines.filter(QRegularExpression(QStringLiteral("^reduced\t"))).size(), kFiles);
    EXPECT_TRUE(
        result.errors.contains(QStringLiteral("-j 1024 lowered to 4: the open-file limit is 80")))
        << S(result.errors);
}

}  // namespace
}  // namespace quenlyte
