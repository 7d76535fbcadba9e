/*
 * Writes text to a C stdio stream in the local encoding and reports whether fwrite accepted every
 * byte.
 */
#include "platform/Output.h"

namespace quenlyte {

bool WriteText(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream) ==
           static_cast<size_t>(bytes.size());
}

}  // namespace quenlyte
