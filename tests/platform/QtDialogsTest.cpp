// The real file dialog, answered by typing into it as a person would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "platform/PlatformError.h"
#include "platform/QtDialogs.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// Waits for the file dialog to open, types the text into its name field in the folder and
// accepts it.
void AnswerFileDialog(const QString& folder, const QString& typed) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll->stop();
        poll->deleteLater();
        dialog->setDirectory(folder);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    poll->start(10);
}

TEST(QtDialogs, OpenFilesGivesEveryChosenPathAsChosenAlsoFromSeveralFolders) {
    test::Sandbox box;
    const QString here = box.MakeFolder(QStringLiteral("here"));
    const QString x = box.MakeFile(QStringLiteral("here/x.wav"));
    const QString y = box.MakeFile(QStringLiteral("here/y.wav"));
    const QString song = box.MakeFile(QStringLiteral("other/song.wav"));
    struct Case {
        QString typed;
        QStringList chosen;
    };
    const Case cases[] = {
        {QStringLiteral("x.wav"), {x}},
        {QStringLiteral("\"x.wav\" \"y.wav\""), {x, y}},
        {QStringLiteral("\"x.wav\" \"") + song + QLatin1Char('"'), {x, song}},
        {QLatin1Char('"') + song + QStringLiteral("\" \"y.wav\""), {song, y}},
    };
    QtDialogs dialogs;
    for (const Case& c : cases) {
        AnswerFileDialog(here, c.typed);
        EXPECT_EQ(dialogs.OpenFiles(nullptr, QStringLiteral("Add"),
                                    QStringLiteral("All (*.wav)|*.wav|"), 30000),
                  c.chosen)
            << c.typed.toStdString();
    }

    // The limit counts the classic text: the folder once, each name, a whole path for a file
    // of another folder; one character over it is too many.
    const int classic = here.size() + 1 + 5 + 1 + song.size();
    AnswerFileDialog(here, QStringLiteral("\"x.wav\" \"") + song + QLatin1Char('"'));
    EXPECT_EQ(dialogs.OpenFiles(nullptr, QString(), QString(), classic).size(), 2);
    AnswerFileDialog(here, QStringLiteral("\"x.wav\" \"") + song + QLatin1Char('"'));
    try {
        dialogs.OpenFiles(nullptr, QString(), QString(), classic - 1);
        ADD_FAILURE() << "no error for a selection over the limit";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.Number(), errors::kDialogBufferTooSmall);
    }
}

TEST(QtDialogs, AMessageBoxNeverBreaksAWebAddress) {
    const QString address = QStringLiteral("https://www.quenlyte.example.com/contact");
    QString labelText;
    int labelWidth = 0, addressWidth = 0;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        labelText = label->text();
        labelWidth = label->contentsRect().width();
        addressWidth = label->fontMetrics().horizontalAdvance(address);
        box->done(QMessageBox::Ok);
    });
    poll->start(10);
    QtDialogs dialogs;
    // Long enough that the box must wrap it.
    dialogs.MessageBox(
        QStringLiteral("Questions? Please contact the whole team of the maker at ") + address, 0,
        QStringLiteral("Quenlyte"));
    // The address starts a line and the label is wide enough for it.
    EXPECT_TRUE(labelText.endsWith(QLatin1Char('\n') + address)) << labelText.toStdString();
    EXPECT_GE(labelWidth, addressWidth);
}

}  // namespace
}  // namespace quenlyte
