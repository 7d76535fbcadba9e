#include "reduce/WavHeader.h"

#include <QFile>
#include <QtEndian>

namespace quenlyte {

namespace {

constexpr int kPcm = 1;
constexpr int kFloat = 3;
constexpr int kExtensible = 0xFFFE;
constexpr qint64 kChunkHeader = 8;
// Chunks before the audio are walked up to this many; real files have a handful.
constexpr int kChunkLimit = 1000;

quint32 Le32(const char* bytes) { return qFromLittleEndian<quint32>(bytes); }
quint16 Le16(const char* bytes) { return qFromLittleEndian<quint16>(bytes); }

// A chunk id is four printable ASCII characters (spaces allowed, as in "fmt ").
bool IsChunkId(const char* id) {
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    }
    return true;
}

// True when the bytes from offset to the end of the file are whole chunks, each padded to
// an even length as RIFF asks (a missing last pad byte or a short padding is forgiven).
bool TailIsChunks(QFile& file, qint64 offset, qint64 length) {
    for (int chunks = 0; offset < length && chunks < kChunkLimit; ++chunks) {
        // A pad byte, or a few bytes of padding too short to hold any chunk or audio worth
        // reading, after the last chunk.
        if (length - offset < kChunkHeader) return true;
        char header[kChunkHeader];
        if (!file.seek(offset) || file.read(header, kChunkHeader) != kChunkHeader) return false;
        if (!IsChunkId(header)) return false;
        const qint64 size = Le32(header + 4);
        offset += kChunkHeader + size;
        if (offset > length) return false;
        offset += size & 1;
    }
    return offset >= length;
}

}  // namespace

bool WavFacts::FramesCountable() const {
    return isWav && blockAlign > 0 &&
           (formatTag == kPcm || formatTag == kFloat || formatTag == kExtensible);
}

bool WavFacts::Unfinished() const { return isWav && dataDeclared < dataAvailable && !tailIsChunks; }

bool WavFacts::AgreesWithLength() const {
    return isWav && riffSize + kChunkHeader == fileLength && dataDeclared <= dataAvailable &&
           tailIsChunks;
}

qint64 WavFacts::Frames(bool readToEnd) const {
    if (!FramesCountable()) return -1;
    const qint64 bytes = readToEnd ? dataAvailable : std::min(dataDeclared, dataAvailable);
    return bytes / blockAlign;
}

WavFacts ReadWavFacts(const QString& path) {
    WavFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return facts;
    facts.fileLength = file.size();
    char riff[12];
    if (file.read(riff, sizeof riff) != sizeof riff) return facts;
    if (qstrncmp(riff, "RIFF", 4) != 0 || qstrncmp(riff + 8, "WAVE", 4) != 0) return facts;
    facts.riffSize = Le32(riff + 4);

    bool haveFormat = false;
    qint64 offset = sizeof riff;
    for (int chunks = 0; chunks < kChunkLimit; ++chunks) {
        char header[kChunkHeader];
        if (!file.seek(offset) || file.read(header, kChunkHeader) != kChunkHeader) return facts;
        const qint64 size = Le32(header + 4);
        if (qstrncmp(header, "fmt ", 4) == 0) {
            const QByteArray format = file.read(std::min<qint64>(size, 40));
            if (format.size() < 16) return facts;
            facts.formatTag = Le16(format.constData());
            facts.channels = Le16(format.constData() + 2);
            facts.rate = static_cast<int>(Le32(format.constData() + 4));
            facts.blockAlign = Le16(format.constData() + 12);
            // Extensible: the real format is the first two bytes of the sub-format GUID.
            if (facts.formatTag == kExtensible && format.size() >= 26) {
                const int sub = Le16(format.constData() + 24);
                if (sub != kPcm && sub != kFloat) facts.formatTag = sub;
            }
            haveFormat = true;
        } else if (qstrncmp(header, "data", 4) == 0) {
            if (!haveFormat) return facts;
            facts.dataOffset = offset + kChunkHeader;
            facts.dataDeclared = size;
            facts.dataAvailable = std::max<qint64>(0, facts.fileLength - facts.dataOffset);
            const qint64 end = facts.dataOffset + size + (size & 1);
            facts.tailIsChunks = end >= facts.fileLength
                                     ? size <= facts.dataAvailable
                                     : TailIsChunks(file, end, facts.fileLength);
            facts.isWav = true;
            return facts;
        }
        offset += kChunkHeader + size + (size & 1);
    }
    return facts;
}

}  // namespace quenlyte
