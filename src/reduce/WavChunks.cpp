#include "reduce/WavChunks.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace quenlyte {

namespace {

constexpr int kPcm = 1;
constexpr int kFloat = 3;
constexpr int kExtensible = 0xFFFE;
constexpr qint64 kChunkHeader = 8;
constexpr quint32 kUnknownSize = 0xFFFFFFFF;
// The largest RF64 size that can still be added to: larger ones count no real file.
constexpr qint64 kLargestSize = std::numeric_limits<qint64>::max() / 2;
// More chunks than any real file has: a walk that goes on longer is walking through audio.
constexpr int kChunkLimit = 10000;
// As many channels as libsndfile accepts; a header naming more is broken.
constexpr int kMostChannels = 1024;
// A tail longer than this after a finished file's audio is not looked at byte by byte.
constexpr qint64 kTailScanLimit = 1 << 20;

quint32 Le32(const char* bytes) { return qFromLittleEndian<quint32>(bytes); }
quint16 Le16(const char* bytes) { return qFromLittleEndian<quint16>(bytes); }
qint64 Le64(const char* bytes) { return static_cast<qint64>(qFromLittleEndian<quint64>(bytes)); }

bool Is(const char* id, const char* name) { return qstrncmp(id, name, 4) == 0; }

// A chunk id is four printable ASCII characters (spaces allowed, as in "fmt ").
bool IsChunkId(const char* id) {
    for (int i = 0; i < 4; ++i) {
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    }
    return true;
}

// Chunks the copy makes anew (fmt, fact, data, ds64) or drops as padding.
bool IsOwnOrPadding(const char* id) {
    return Is(id, "fmt ") || Is(id, "fact") || Is(id, "data") || Is(id, "ds64") || Is(id, "JUNK") ||
           Is(id, "junk") || Is(id, "PAD ") || Is(id, "FLLR");
}

// True when the bytes from offset to length are whole chunks, each padded to an even
// length (a missing last pad byte, or a few bytes too short for any chunk, are forgiven).
bool IsChunks(QFile& file, qint64 offset, qint64 length) {
    for (int chunks = 0; offset < length && chunks < kChunkLimit; ++chunks) {
        if (length - offset < kChunkHeader) return true;
        char header[kChunkHeader];
        if (!file.seek(offset) || file.read(header, kChunkHeader) != kChunkHeader) return false;
        if (!IsChunkId(header)) return false;
        offset += kChunkHeader + Le32(header + 4);
        if (offset > length) return false;
        offset += offset & 1;
    }
    return offset >= length;
}

// Whether the bytes from offset to the end of the file can be the rest of a recording's
// audio: not an ID3 tag, not zero padding, not chunks, and at least one frame long.
bool TailIsAudio(QFile& file, qint64 offset, qint64 length, int blockAlign) {
    const qint64 tail = length - offset;
    if (tail < std::max(blockAlign, 1)) return false;
    char start[4] = {};
    if (!file.seek(offset) || file.read(start, 3) != 3) return false;
    if (tail == 128 && Is(start, "TAG")) return false;  // ID3v1
    if (qstrncmp(start, "ID3", 3) == 0) return false;   // ID3v2 appended by a tagger
    if (IsChunks(file, offset, length)) return false;
    if (tail <= kTailScanLimit) {
        if (!file.seek(offset)) return false;
        const QByteArray bytes = file.read(tail);
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; })) return false;
    }
    return true;
}

QString CheckFormat(const WavLayout& layout) {
    if (layout.channels == 0 || layout.channels > kMostChannels) {
        return QStringLiteral("the header names %1 channels").arg(layout.channels);
    }
    if (layout.rate == 0) return QStringLiteral("the header names a sample rate of 0");
    if (layout.blockAlign == 0) return QStringLiteral("the header names sample frames of 0 bytes");
    if ((layout.formatTag == kPcm || layout.formatTag == kFloat) && layout.bitsPerSample == 0) {
        return QStringLiteral("the header names samples of 0 bits");
    }
    return QString();
}

}  // namespace

bool WavLayout::FramesCountable() const {
    return isWav && blockAlign > 0 && (formatTag == kPcm || formatTag == kFloat);
}

QString LooksLike(const QByteArray& b) {
    auto at = [&b](int offset, const char* magic) {
        const int n = static_cast<int>(qstrlen(magic));
        return b.size() >= offset + n && qstrncmp(b.constData() + offset, magic, n) == 0;
    };
    if (b.isEmpty()) return QStringLiteral("an empty file");
    if (at(0, "fLaC")) return QStringLiteral("a FLAC file");
    if (at(0, "OggS")) return QStringLiteral("an Ogg file");
    if (at(0, "ID3")) return QStringLiteral("an MP3 file");
    if (b.size() >= 2 && static_cast<uchar>(b[0]) == 0xFF &&
        (static_cast<uchar>(b[1]) & 0xE0) == 0xE0) {
        return QStringLiteral("an MP3 or AAC file");
    }
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return QStringLiteral("an AIFF file");
    if (at(0, ".snd")) return QStringLiteral("an AU file");
    if (at(0, "caff")) return QStringLiteral("a CAF file");
    if (at(0, "wvpk")) return QStringLiteral("a WavPack file");
    if (at(0, "MAC ")) return QStringLiteral("a Monkey's Audio file");
    if (at(0, "OpusHead")) return QStringLiteral("an Opus file");
    if (at(4, "ftyp")) return QStringLiteral("an MP4 or M4A file");
    if (at(0, "\x30\x26\xB2\x75")) return QStringLiteral("a WMA file");
    if (at(0, "RIFX")) return QStringLiteral("a big-endian RIFF file");
    if (at(0, "BW64")) return QStringLiteral("a BW64 file");
    if (at(0, "RIFF") && at(8, "AVI ")) return QStringLiteral("an AVI video");
    if (at(0, "RIFF") && at(8, "WEBP")) return QStringLiteral("a WebP image");
    if (at(0, "RIFF") && b.size() >= 12 && !at(8, "WAVE")) {
        return QStringLiteral("a RIFF file of another kind (%1)")
            .arg(QString::fromLatin1(b.mid(8, 4)));
    }
    return QString();
}

WavLayout ReadWavLayout(const QString& path) {
    WavLayout layout;
    QFile file(path);
    // The walk reads a few headers here and there: unbuffered, it reads just those bytes.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return layout;
    layout.fileLength = file.size();
    const QByteArray head = file.read(16);
    const bool riff = head.startsWith("RIFF");
    layout.rf64 = head.startsWith("RF64");
    if (head.size() < 12 || !(riff || layout.rf64) || head.mid(8, 4) != "WAVE") {
        layout.looksLike = LooksLike(head);
        return layout;
    }

    qint64 riffSize = Le32(head.constData() + 4);
    qint64 offset = 12;
    qint64 ds64Data = -1;
    if (layout.rf64) {
        // The real sizes are in the ds64 chunk, which comes first.
        char ds64[kChunkHeader + 16];
        if (!file.seek(offset) || file.read(ds64, sizeof ds64) != sizeof ds64 ||
            !Is(ds64, "ds64") || Le32(ds64 + 4) < 16) {
            layout.headerFault = QStringLiteral("the RF64 header has no ds64 chunk");
            return layout;
        }
        riffSize = Le64(ds64 + 8);
        ds64Data = Le64(ds64 + 16);
        // No file reaches 2^63 bytes: a larger size (all ones, say) is as good as unknown.
        // 0xFFFFFFFF is an ordinary size here.
        if (riffSize < 0 || riffSize > kLargestSize) riffSize = 0;
        if (ds64Data < 0) ds64Data = 0;
    }
    // A size of 0 (or all ones in a RIFF header) is a recorder that never came back to its
    // header.
    const bool riffUnknown = riffSize == 0 || (!layout.rf64 && riffSize == kUnknownSize);
    layout.riffEnd = riffUnknown ? layout.fileLength : kChunkHeader + riffSize;
    const qint64 walkEnd = std::min(layout.riffEnd, layout.fileLength);

    bool haveFormat = false;
    bool haveData = false;
    for (int chunks = 0; offset + kChunkHeader <= walkEnd && chunks < kChunkLimit; ++chunks) {
        char header[kChunkHeader];
        if (!file.seek(offset) || file.read(header, kChunkHeader) != kChunkHeader ||
            !IsChunkId(header)) {
            layout.walkBroken = true;
            break;
        }
        const qint64 size = Le32(header + 4);
        const qint64 body = offset + kChunkHeader;

        if (Is(header, "data") && !haveData) {
            if (!haveFormat) {
                layout.headerFault = QStringLiteral("the header has no format before its audio");
                return layout;
            }
            haveData = true;
            layout.dataOffset = body;
            layout.dataAvailable = layout.fileLength - body;
            qint64 declared = size;
            const bool sizeInDs64 = layout.rf64 && size == kUnknownSize;
            if (sizeInDs64) declared = ds64Data;
            layout.dataDeclared = declared;
            // A finished file without audio: its RIFF size runs to the file's end and
            // counts nothing after the empty data chunk but whole chunks.
            if (declared == 0 && !riffUnknown && layout.riffEnd >= layout.fileLength &&
                layout.riffEnd <= layout.fileLength + 1 &&
                IsChunks(file, body, layout.fileLength)) {
                offset = body;
                continue;
            }
            if (declared == 0 || (!sizeInDs64 && declared == kUnknownSize)) {
                layout.unfinished = true;
                layout.dataLength = layout.dataAvailable;
                break;  // everything after the chunk's start is audio
            }
            if (declared > layout.fileLength - body) {
                layout.truncated = true;
                layout.dataLength = layout.dataAvailable;
                break;
            }
            layout.dataLength = declared;
            offset = body + declared + (declared & 1);
            // A header fixed up while recording counts its audio and ends its RIFF chunk
            // there (or never sized it); the rest of the recording follows. Only audio, not a
            // tag, padding or chunks, may follow an unfinished recording's count.
            if ((riffUnknown || offset >= walkEnd) &&
                TailIsAudio(file, std::min(offset, layout.fileLength), layout.fileLength,
                            layout.blockAlign)) {
                layout.unfinished = true;
                layout.dataLength = layout.dataAvailable;
                break;
            }
            // Unsized: what follows is chunks to walk, or bytes that are no part of it.
            if (riffUnknown && !IsChunks(file, offset, layout.fileLength)) break;
            continue;
        }

        if (body + size > walkEnd) {  // a chunk that runs past its RIFF chunk or the file
            layout.walkBroken = true;
            break;
        }
        if (Is(header, "data")) {
            layout.secondData = true;
        } else if (Is(header, "fmt ") && !haveFormat) {
            layout.fmtBody = file.read(std::min<qint64>(size, 64));
            const char* f = layout.fmtBody.constData();
            if (layout.fmtBody.size() < 16) {
                layout.headerFault = QStringLiteral("the format chunk is too short");
                return layout;
            }
            layout.formatTag = Le16(f);
            layout.channels = Le16(f + 2);
            layout.rate = static_cast<int>(Le32(f + 4));
            layout.blockAlign = Le16(f + 12);
            layout.bitsPerSample = Le16(f + 14);
            // Extensible: the real format is the first two bytes of the sub-format GUID.
            if (layout.formatTag == kExtensible) {
                layout.extensible = true;
                if (layout.fmtBody.size() >= 26) layout.formatTag = Le16(f + 24);
            }
            layout.headerFault = CheckFormat(layout);
            if (!layout.headerFault.isEmpty()) return layout;
            haveFormat = true;
        } else if (!IsOwnOrPadding(header)) {
            layout.carried.push_back({QByteArray(header, 4), body, size, haveData});
        }
        offset = body + size + (size & 1);
    }

    if (!haveData) {
        if (layout.headerFault.isEmpty()) {
            layout.headerFault = haveFormat
                                     ? QStringLiteral("the file holds no audio (no data chunk)")
                                     : QStringLiteral("the header has no format chunk");
        }
        return layout;
    }
    layout.isWav = true;
    if (layout.unfinished || layout.truncated) return layout;

    // The walk ended on the RIFF chunk's end (a missing last pad byte, or a few bytes too
    // short for any chunk, are forgiven).
    layout.riffComplete = !riffUnknown && !layout.walkBroken &&
                          layout.riffEnd <= layout.fileLength &&
                          layout.riffEnd - offset < kChunkHeader && offset <= layout.riffEnd + 1;
    if (layout.riffComplete) layout.trailingBytes = layout.fileLength - layout.riffEnd;
    // The RIFF chunk counts chunks the file no longer holds.
    if (!riffUnknown && layout.riffEnd > layout.fileLength + 1) layout.walkBroken = true;
    return layout;
}

QByteArray ReadChunkBody(const QString& path, const CarriedChunk& chunk) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(chunk.offset)) return QByteArray();
    const QByteArray body = file.read(chunk.size);
    return body.size() == chunk.size ? body : QByteArray();
}

}  // namespace quenlyte
