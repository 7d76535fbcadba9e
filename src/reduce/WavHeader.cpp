/*
 * Copies out of the full chunk walk (ReadWavLayout) only the facts that checking a copy needs, and
 * answers the frame questions from them. FramesCountable requires a blockAlign above zero, so
 * Frames never divides by zero and gives -1 for compressed or unreadable files.
 */
#include "reduce/WavHeader.h"

#include "reduce/WavChunks.h"

namespace quenlyte {

bool WavFacts::FramesCountable() const {
    return isWav && blockAlign > 0 && (formatTag == 1 || formatTag == 3);
}

bool WavFacts::AgreesWithLength() const {
    return isWav && riffComplete && trailingBytes == 0 && !truncated && !unfinished;
}

// Integer division drops a partial frame: 17 bytes with blockAlign 4 give 4 frames. With readToEnd
// the count runs to the file's end (dataAvailable) instead of the header's counted audio.
qint64 WavFacts::Frames(bool readToEnd) const {
    if (!FramesCountable()) return -1;
    return (readToEnd ? dataAvailable : dataLength) / blockAlign;
}

WavFacts ReadWavFacts(const QString& path) {
    const WavLayout layout = ReadWavLayout(path);
    WavFacts facts;
    facts.isWav = layout.isWav;
    facts.formatTag = layout.formatTag;
    facts.channels = layout.channels;
    facts.rate = layout.rate;
    facts.blockAlign = layout.blockAlign;
    facts.fileLength = layout.fileLength;
    facts.dataOffset = layout.dataOffset;
    facts.dataDeclared = layout.dataDeclared;
    facts.dataLength = layout.dataLength;
    facts.dataAvailable = layout.dataAvailable;
    facts.riffComplete = layout.riffComplete;
    facts.unfinished = layout.unfinished;
    facts.truncated = layout.truncated;
    facts.trailingBytes = layout.trailingBytes;
    return facts;
}

}  // namespace quenlyte
