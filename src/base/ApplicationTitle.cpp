#include "base/ApplicationTitle.h"

#include "base/Contact.h"

namespace quenlyte {

QString TitleFromProductName(const QString& productName) {
    QString title = productName;
    do {
        const int space = title.lastIndexOf(QLatin1Char(' '));
        if (space < 0) break;
        title.truncate(space);
    } while (title.size() > 40);
    return title;
}

QString ApplicationTitle() { return TitleFromProductName(contact::kProductName); }

}  // namespace quenlyte
