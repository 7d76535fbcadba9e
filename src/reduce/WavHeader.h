#pragma once

#include <QString>
#include <QtGlobal>

namespace quenlyte {

// What a WAV file's own header says about it, set against the file's length: the few facts
// that checking a copy needs, taken from the chunk walk (reduce/WavChunks.h).
struct WavFacts {
    bool isWav = false;  // a RIFF/WAVE or RF64 file with a "fmt " chunk before its "data" chunk
    int formatTag = 0;   // 1 PCM, 3 float, others compressed (extensible resolved)
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;  // bytes of one sample frame
    qint64 fileLength = 0;
    qint64 dataOffset = 0;      // where the audio begins
    qint64 dataDeclared = 0;    // the audio's length as the header counts it
    qint64 dataLength = 0;      // the audio a reader should take (to the end when unfinished)
    qint64 dataAvailable = 0;   // the bytes from dataOffset to the end of the file
    bool riffComplete = false;  // the RIFF chunk's size covers its chunks
    bool unfinished = false;    // a recording whose header was never finished
    bool truncated = false;     // the file ends before the counted audio does
    qint64 trailingBytes = 0;   // bytes after a finished RIFF chunk (a tag, padding)

    // Sample frames can be counted from bytes (PCM or float, also inside extensible).
    bool FramesCountable() const;
    // An unfinished recording: a RIFF or data size of 0, or a count that stops short with
    // nothing but audio after it. A finished file is never one, whatever follows it.
    bool Unfinished() const { return isWav && unfinished; }
    // The header and the file's length agree: the RIFF chunk ends exactly at the end of the
    // file and holds all the audio it counts.
    bool AgreesWithLength() const;
    // Sample frames a reader finds: the audio the header counts (as much of it as the file
    // holds); with readToEnd, everything after the data chunk's start.
    qint64 Frames(bool readToEnd) const;
};

// Reads the facts of the file at path; isWav is false when it cannot be read or is no WAV.
WavFacts ReadWavFacts(const QString& path);

}  // namespace quenlyte
