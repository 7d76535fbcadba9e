#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace quenlyte {

// A chunk of the source that the copy carries byte for byte, read from the source when the
// copy is written (never held here: an iXML or id3 chunk may be large).
struct CarriedChunk {
    QByteArray id;      // the four bytes of its id
    qint64 offset = 0;  // where its body begins in the source
    qint64 size = 0;    // its body's length, without the pad byte
    bool afterAudio = false;
};

// The shape of a RIFF/WAVE or RF64 file, found by walking its chunk list without reading the
// audio: the format, where the audio is and how long it truly is, what else the file carries,
// and what is wrong with it.
struct WavLayout {
    bool isWav = false;  // RIFF/WAVE or RF64 with a usable "fmt " chunk before a "data" chunk
    bool rf64 = false;
    // What a file that is not a WAV looks like ("a FLAC file"); empty when unknown.
    QString looksLike;
    // Why the header cannot describe audio ("the header names 65535 channels"); empty when
    // it can. Set together with isWav false.
    QString headerFault;

    // The "fmt " chunk as it stands, and what it says.
    QByteArray fmtBody;
    int formatTag = 0;  // 1 PCM, 3 float, others compressed; extensible resolved to its sub-format
    bool extensible = false;
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;  // bytes of one sample frame
    int bitsPerSample = 0;

    qint64 fileLength = 0;
    qint64 riffEnd = 0;        // where the RIFF chunk ends by its own size (RF64: ds64's)
    qint64 dataOffset = 0;     // where the audio begins
    qint64 dataDeclared = 0;   // the audio's length as the header counts it
    qint64 dataLength = 0;     // the audio's true length: what a reader should take
    qint64 dataAvailable = 0;  // the bytes from dataOffset to the end of the file

    // The RIFF chunk's size covers its chunks, each whole: a finished file, whatever follows it.
    bool riffComplete = false;
    // A recording whose header was never finished: a RIFF or data size of 0, or a data size
    // that stops short with nothing but audio after it. dataLength then runs to the file's end.
    bool unfinished = false;
    // The file ends before the counted audio does (a cut file).
    bool truncated = false;
    // A second "data" chunk: audio no reader takes.
    bool secondData = false;
    // The chunk list could not be walked to its end (a broken chunk size, bytes that are no
    // chunk): what follows the last good chunk is lost to the copy.
    bool walkBroken = false;
    // The bytes after the RIFF chunk of a finished file (an ID3v1 tag, zero padding ...).
    qint64 trailingBytes = 0;

    // Every chunk other than fmt, fact, data and padding, in the file's order.
    std::vector<CarriedChunk> carried;

    // PCM or float samples whose frames can be counted from bytes.
    bool FramesCountable() const;
    int BytesPerSample() const { return channels > 0 ? blockAlign / channels : 0; }
    // Sample frames a reader finds: the audio the header counts (as much of it as the file
    // holds); -1 when frames cannot be counted.
    qint64 Frames() const { return FramesCountable() ? dataLength / blockAlign : -1; }
    // Sample frames from the data chunk's start to the end of the file (an unfinished
    // recording read to its end).
    qint64 FramesToEnd() const { return FramesCountable() ? dataAvailable / blockAlign : -1; }
    // An unfinished recording (see unfinished); a finished file is never one.
    bool Unfinished() const { return isWav && unfinished; }
    // The header and the file's length agree: the RIFF chunk ends exactly at the end of the
    // file and holds all the audio it counts.
    bool AgreesWithLength() const {
        return isWav && riffComplete && trailingBytes == 0 && !truncated && !unfinished;
    }
};

// Walks the file at path. Never reads the audio; reads at most the chunk headers and the
// "fmt " chunk.
WavLayout ReadWavLayout(const QString& path);

// What the first bytes of a file say it is when it is no WAV ("a FLAC file"); empty when
// they say nothing known.
QString LooksLike(const QByteArray& firstBytes);

// The body of a carried chunk, read from the source; empty when it cannot be read.
QByteArray ReadChunkBody(const QString& path, const CarriedChunk& chunk);

}  // namespace quenlyte
