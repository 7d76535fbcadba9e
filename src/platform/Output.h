#pragma once

#include <QString>
#include <cstdio>

namespace quenlyte {

// Writes the text to a standard stream in the system's encoding; true when every byte was
// written (false on a full disk or a closed pipe).
bool WriteText(FILE* stream, const QString& text);

}  // namespace quenlyte
