#pragma once

#include <QString>

namespace quenlyte {

// The application title, the caption of every message box that names none of its own: the
// product name without at least its last word, cut word by word until it is at most 40
// characters. A name without a space has no word to drop and stays whole.
QString TitleFromProductName(const QString& productName);

// The title of this program ("Quenlyte").
QString ApplicationTitle();

}  // namespace quenlyte
