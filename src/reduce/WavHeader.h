#pragma once

#include <QString>
#include <QtGlobal>

namespace quenlyte {

// What a WAV file's own header says about it, set against the file's length. Read from the
// first chunks and the chunk headers after the audio only, never the audio itself.
struct WavFacts {
    bool isWav = false;  // a RIFF/WAVE file with a "fmt " chunk before its "data" chunk
    int formatTag = 0;   // 1 PCM, 3 float, 0xFFFE extensible, others compressed
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;  // bytes of one sample frame
    qint64 riffSize = 0;
    qint64 fileLength = 0;
    qint64 dataOffset = 0;     // where the audio begins
    qint64 dataDeclared = 0;   // the audio's length as the data chunk counts it
    qint64 dataAvailable = 0;  // the bytes from dataOffset to the end of the file
    // The bytes after the counted audio are whole chunks (LIST, id3 ...) up to the end of
    // the file, or there are none.
    bool tailIsChunks = false;

    // Sample frames can be counted from bytes (PCM or float, also inside extensible).
    bool FramesCountable() const;
    // An unfinished recording: the header counts less audio than the file holds, and what
    // follows the counted audio is not chunks (a recorder stopped before fixing its header).
    bool Unfinished() const;
    // The header and the file's length agree: the RIFF size is the file's length less 8, and
    // the counted audio plus any chunks after it end exactly at the end of the file.
    bool AgreesWithLength() const;
    // Sample frames a reader finds: the counted audio, or as much of it as the file holds;
    // with readToEnd, everything after the data chunk's start.
    qint64 Frames(bool readToEnd) const;
};

// Reads the facts of the file at path; isWav is false when it cannot be read or is no WAV.
WavFacts ReadWavFacts(const QString& path);

}  // namespace quenlyte
