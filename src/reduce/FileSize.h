#pragma once

#include <QString>
#include <QtGlobal>

namespace quenlyte {

// The file's length in bytes; 0 when it cannot be opened. Sizes are 64-bit, so files of
// 2 GiB and more measure right.
qint64 FileSize2(const QString& path);

// The short size text of the results list: Bytes, KB, MB or GB with the user's locale's
// grouping and decimal signs; "" for one byte or less.
QString FormatFileSize(qint64 size);

}  // namespace quenlyte
