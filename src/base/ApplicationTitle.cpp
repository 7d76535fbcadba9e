/*
 * Derives the application title from a product name and keeps it in one function-local static. The
 * static starts from the built-in product name, and SetApplicationTitle overwrites it.
 */
#include "base/ApplicationTitle.h"

#include "base/Contact.h"

namespace quenlyte {

namespace {
QString TitleOf(const QString& productName) {
    QString title = productName;
    // The do-while always drops at least the last word; e.g. "Quenlyte Audio Reducer" gives
    // "Quenlyte Audio". With no space left it stops.
    do {
        const int space = title.lastIndexOf(QLatin1Char(' '));
        if (space < 0) break;
        title.truncate(space);
    } while (title.size() > 40);
    return title;
}

QString& Title() {
    static QString title = TitleOf(contact::kProductName);
    return title;
}
}  // namespace

QString SetApplicationTitle(const QString& productName) {
    Title() = TitleOf(productName);
    return Title();
}

QString ApplicationTitle() { return Title(); }

}  // namespace quenlyte
