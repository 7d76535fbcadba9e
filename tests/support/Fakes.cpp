#include "support/Fakes.h"

#include "platform/PlatformError.h"

namespace quenlyte::test {

BoxAnswer FakeDialogs::MessageBox(const QString& text, int style, const QString& caption) {
    boxes.push_back({text, style, caption});
    // The hook runs after the box is recorded and before an answer is taken, so it can still queue
    // the answer this same box gets.
    if (onBox) onBox(boxes.back());
    if (!boxAnswers.empty()) {
        const BoxAnswer answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    // With nothing queued, a box whose masked style equals kYesNo gets Yes and every other box
    // gets Ok.
    return (style & 7) == style::kYesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
}

QStringList FakeDialogs::OpenFiles(QObject*, const QString& title, const QString& filter,
                                   int maxChars) {
    fileCalls.push_back({title, filter, maxChars});
    if (fileAnswers.empty()) return {};
    const FileAnswer answer = fileAnswers.front();
    fileAnswers.pop_front();
    // The call is recorded and the answer used up before the throw, so the next call gets the next
    // queued answer.
    if (answer.errorNumber != 0) throw PlatformError(answer.errorNumber, QStringLiteral("Dialog error"));
    return answer.result;
}

QString FakeDialogs::BrowseForFolder(QObject*, const QString& title, const QString& startFolder) {
    folderCalls.push_back({title, startFolder});
    if (folderAnswers.empty()) return QString();
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

QStringList FakeDialogs::BoxTexts() const {
    QStringList texts;
    for (const Box& box : boxes) texts.append(box.text);
    return texts;
}

bool FakeShell::OpenFolder(const QString& folder) {
    openedFolders.append(folder);
    return true;
}

bool FakeShell::OpenWebPage(const QString& url) {
    openedPages.append(url);
    return true;
}

double FakeRandom::Uniform() {
    // With the queue empty, it draws a value in [0, 1) from the fixed-seed generator, so the
    // fallback sequence repeats from run to run.
    if (values.empty()) return std::generate_canonical<double, 32>(mGenerator);
    const double value = values.front();
    values.pop_front();
    return value;
}

}  // namespace quenlyte::test
