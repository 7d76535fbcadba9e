#pragma once

#include <QString>
#include <QtGlobal>

namespace quenlyte {

// What is known about a copy that could not be made.
struct CopyFailureFacts {
    QString source;
    // The file being written when it failed. Ask before deleting a partial copy: a full disk
    // is only seen while the partial copy still fills it.
    QString target;
    QString soxError;           // SoX's first error line, for a person; empty when SoX said nothing
    int writeError = 0;         // errno of a failed write of our own; 0 when none
    qint64 expectedBytes = -1;  // the copy's length when whole; -1 when unknown
};

// Why the copy failed, in words a person can act on: "the disk may be full" only when the
// target's file system is full or a file size limit was hit; otherwise what is wrong with the
// source ("not a WAV file (it looks like a FLAC file)", "the header names 65535 channels"),
// SoX's own words, or plainly that the copy is incomplete.
QString ExplainCopyFailure(const CopyFailureFacts& facts);

// Whether the file system holding path (or its folder) has no room left for `needed` more
// bytes (or, when needed is -1, is nearly full).
bool FileSystemFull(const QString& path, qint64 needed = -1);

}  // namespace quenlyte
