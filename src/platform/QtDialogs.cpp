#include "platform/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

#include "platform/PlatformError.h"

namespace quenlyte {

namespace {
QWidget* OwnerWidget(QObject* owner) {
    if (auto* widget = qobject_cast<QWidget*>(owner)) return widget;
    return QApplication::activeWindow();
}

// Starts each web address on a line of its own: the box wraps long text at its width, and
// would otherwise break an address in the middle ("https://" on one line, the rest below).
QString AddressesOnTheirOwnLines(QString text) {
    static const QRegularExpression spacesBeforeAddress(QStringLiteral(" +(?=[a-z]+://)"));
    return text.replace(spacesBeforeAddress, QStringLiteral("\n"));
}
}  // namespace

BoxAnswer QtDialogs::MessageBox(const QString& text, int style, const QString& caption) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    // The classic boxes use CR for line breaks; Qt wants LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setTextFormat(Qt::PlainText);
    box.setText(AddressesOnTheirOwnLines(shown));
    box.setIcon((style & style::kWarning) == style::kWarning ? QMessageBox::Warning
                                                             : QMessageBox::NoIcon);
    if ((style & 7) == style::kYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return BoxAnswer::Ok;
}

QStringList QtDialogs::OpenFiles(QObject* owner, const QString& title, const QString& filter,
                                 int maxChars) {
    // The classic filter "Description|pattern|" becomes Qt's "Description (pattern)".
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList qtFilters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        qtFilters.append(parts[i].contains(QLatin1Char('('))
                             ? parts[i]
                             : parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')'));
    }
    const QStringList files = QFileDialog::getOpenFileNames(OwnerWidget(owner), title, QString(),
                                                            qtFilters.join(QStringLiteral(";;")));
    QStringList chosen;
    for (const QString& file : files) chosen.append(QDir::toNativeSeparators(file));
    // The length of the classic dialog's text: the first file's folder once, then each name,
    // or the whole path of a file from another folder, each after a NUL.
    qsizetype length = chosen.isEmpty() ? 0 : chosen.first().size();
    if (chosen.size() > 1) {
        const QString folder = QFileInfo(files.first()).absolutePath();
        length = QDir::toNativeSeparators(folder).size();
        for (const QString& file : files) {
            const QFileInfo info(file);
            length += 1 + (info.absolutePath() == folder ? info.fileName().size()
                                                         : QDir::toNativeSeparators(file).size());
        }
    }
    if (length > maxChars) {
        throw PlatformError(errors::kDialogBufferTooSmall,
                            QStringLiteral("The file name buffer is too small."));
    }
    return chosen;
}

QString QtDialogs::BrowseForFolder(QObject* owner, const QString& title,
                                   const QString& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(OwnerWidget(owner), title, startFolder,
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return QString();
    QString native = QDir::toNativeSeparators(folder);
    if (native.size() > 1 && native.endsWith(QDir::separator()) && !QDir(folder).isRoot())
        native.chop(1);
    return native;
}

}  // namespace quenlyte
