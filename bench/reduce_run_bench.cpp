// One whole reduction run, as "Start Reducing" does it, over every file of a folder (in name
// order), without windows: bench/reduce_run.sh times it and measures its memory. The working
// folder comes from TEMP as in the program. Prints how many files were reduced; exits 1 unless
// all were.
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <cstdio>

#include "base/Services.h"
#include "filelist/FileListModel.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "reduce/ReductionRun.h"

namespace {

using namespace quenlyte;

// Nobody answers boxes here: they are printed.
class PrintedDialogs : public IDialogs {
public:
    BoxAnswer MessageBox(const QString& text, int, const QString& caption) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return BoxAnswer::Ok;
    }
    QStringList OpenFiles(QObject*, const QString&, const QString&, int) override { return {}; }
    QString BrowseForFolder(QObject*, const QString&, const QString&) override { return {}; }
};

class NoShell : public IShell {
public:
    bool OpenFolder(const QString&) override { return false; }
    bool OpenWebPage(const QString&) override { return false; }
};

class SilentBar : public IProgressView {
public:
    double Value() const override { return mValue; }
    void SetValue(double value) override { mValue = value; }
    QString Text() const override { return mText; }
    void SetText(const QString& text) override { mText = text; }

private:
    double mValue = 0;
    QString mText;
};

class Host : public IReductionHost {
public:
    ResultRecord& Results() override { return mRecord; }
    void ShowResultsAndHideMain() override {}

private:
    ResultRecord mRecord;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: reduce_run_bench FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));

    PrintedDialogs dialogs;
    NoShell shell;
    SystemRandom random;
    SettingsStore settings(QDir::temp().filePath(QStringLiteral("reduce_run_bench.ini")));
    Environment environment = Environment::FromSystem();
    Services services{dialogs, shell, random, settings, environment};

    FileListModel files;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        files.Append(QDir::toNativeSeparators(folder.absoluteFilePath(name)));
    }
    SilentBar bar;
    PointerState pointer;
    Host host;
    ReductionRun run(services, files, bar, pointer, host);
    run.PushButton2_Click();
    while (run.Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    int reduced = 0;
    for (int i = 0; i < host.Results().Count(); ++i) {
        if (!host.Results().RowAt(i).Failed()) ++reduced;
    }
    std::printf("reduced %d of %d\n", reduced, files.Count());
    return reduced == files.Count() ? 0 : 1;
}
