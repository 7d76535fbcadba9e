#pragma once

#include <QString>

namespace quenlyte {

// Makes the application title, the caption of every message box that names none of its
// own, from the product name: the name without at least its last word, cut word by word
// until it is at most 40 characters (a name without a space stays whole). Returns it.
QString SetApplicationTitle(const QString& productName);

// The application title set last; before any is set, the one this program's name gives
// ("Quenlyte").
QString ApplicationTitle();

}  // namespace quenlyte
