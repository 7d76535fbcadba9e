// Chunks in, a copy out: WAV files made from the input (a format, a few frames, chunks of any
// id and body before and after the audio, a RIFF or RF64 header, sized or unsized) are copied
// and read back with the same carried chunks (see CopyAndCheck). The other half writes the
// header of a copy of any length, up to far beyond 4 GiB (the audio left as a hole in a sparse
// file), and reads it back: RF64 exactly when a RIFF size cannot count it, and every size and
// chunk as written.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <cstdint>
#include <vector>

#include "CopyCheck.h"
#include "FuzzSupport.h"
#include "reduce/FaithfulCopy.h"
#include "reduce/WavChunks.h"

using namespace quenlyte;

namespace {

void AppendLe(QByteArray& b, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct MadeChunk {
    QByteArray id;
    QByteArray body;
    bool afterAudio = false;
};

QByteArray ChunkBytes(const QByteArray& id, const QByteArray& body) {
    QByteArray chunk = id;
    AppendLe(chunk, static_cast<quint64>(body.size()), 4);
    chunk += body;
    if (body.size() & 1) chunk.append('\0');
    return chunk;
}

bool IsOwnOrPadding(const QByteArray& id) {
    for (const char* own : {"fmt ", "fact", "data", "ds64", "JUNK", "junk", "PAD ", "FLLR"}) {
        if (id == own) return true;
    }
    return false;
}

// A chunk of printable id (never "data" or "fmt ", which would change the file's audio or
// format) and a body of any bytes.
std::vector<MadeChunk> MakeChunks(FuzzedDataProvider& in) {
    std::vector<MadeChunk> chunks(in.ConsumeIntegralInRange<int>(0, 6));
    for (MadeChunk& chunk : chunks) {
        for (int i = 0; i < 4; ++i)
            chunk.id.append(static_cast<char>(0x20 + in.ConsumeIntegral<uint8_t>() % 95));
        if (chunk.id == "data" || chunk.id == "fmt ") chunk.id = "LIST";
        const std::string body = in.ConsumeRandomLengthString(80);
        chunk.body = QByteArray(body.data(), static_cast<int>(body.size()));
        chunk.afterAudio = in.ConsumeBool();
    }
    return chunks;
}

struct Format {
    int channels = 1;
    int bytes = 2;
    bool isFloat = false;
    bool extensible = false;
    int rate = 44100;
    QByteArray fmt;
};

Format MakeFormat(FuzzedDataProvider& in, int channels) {
    Format f;
    f.channels = channels;
    static const int kBytes[] = {1, 2, 3, 4, 8};
    f.bytes = kBytes[in.ConsumeIntegralInRange<int>(0, 4)];
    f.isFloat = f.bytes >= 4 && in.ConsumeBool();
    f.extensible = in.ConsumeBool();
    f.rate = in.ConsumeIntegralInRange<int>(1, 384000);
    const int tag = f.isFloat ? 3 : 1;
    AppendLe(f.fmt, f.extensible ? 0xFFFE : tag, 2);
    AppendLe(f.fmt, static_cast<quint64>(channels), 2);
    AppendLe(f.fmt, static_cast<quint64>(f.rate), 4);
    AppendLe(f.fmt, static_cast<quint64>(f.rate) * f.bytes * channels, 4);
    AppendLe(f.fmt, static_cast<quint64>(f.bytes * channels), 2);
    AppendLe(f.fmt, static_cast<quint64>(f.bytes * 8), 2);
    if (f.extensible) {
        AppendLe(f.fmt, 22, 2);
        AppendLe(f.fmt, static_cast<quint64>(f.bytes * 8), 2);
        AppendLe(f.fmt, channels == 1 ? 0x4 : 0x3, 4);
        f.fmt += QByteArray::fromHex(f.isFloat ? "0300000000001000800000aa00389b71"
                                               : "0100000000001000800000aa00389b71");
    } else if (in.ConsumeBool()) {
        AppendLe(f.fmt, 0, 2);  // a plain header with its cbSize
    }
    return f;
}

// A source WAV made from the input, written to path; returns the chunks it carries.
std::vector<MadeChunk> MakeSource(FuzzedDataProvider& in, const QString& path) {
    const Format f = MakeFormat(in, in.ConsumeIntegralInRange<int>(1, 6));
    const bool rf64 = in.ConsumeBool();
    const int frames = in.ConsumeIntegralInRange<int>(0, 64);
    // A RIFF size of 0 with audio counted (a recorder that sized its data chunk only); with
    // no audio counted either, it is an unfinished recording.
    const bool unsized = !rf64 && frames > 0 && in.ConsumeBool();
    std::vector<MadeChunk> chunks = MakeChunks(in);
    QByteArray audio(frames * f.bytes * f.channels, '\0');
    const std::string samples = in.ConsumeBytesAsString(static_cast<size_t>(audio.size()));
    std::copy(samples.begin(), samples.end(), audio.begin());

    QByteArray body = ChunkBytes("fmt ", f.fmt);
    if (f.isFloat) body += ChunkBytes("fact", QByteArray(4, '\0'));
    for (const MadeChunk& c : chunks) {
        if (!c.afterAudio) body += ChunkBytes(c.id, c.body);
    }
    body += QByteArray("data");
    AppendLe(body, rf64 ? 0xFFFFFFFFu : static_cast<quint64>(audio.size()), 4);
    body += audio;
    if (audio.size() & 1) body.append('\0');
    for (const MadeChunk& c : chunks) {
        if (c.afterAudio) body += ChunkBytes(c.id, c.body);
    }
    QByteArray file;
    if (rf64) {
        file = QByteArray("RF64\xff\xff\xff\xffWAVEds64", 16);
        AppendLe(file, 28, 4);
        AppendLe(file, static_cast<quint64>(4 + 36 + body.size()), 8);
        AppendLe(file, static_cast<quint64>(audio.size()), 8);
        AppendLe(file, static_cast<quint64>(frames), 8);
        AppendLe(file, 0, 4);
    } else {
        file = QByteArray("RIFF");
        AppendLe(file, unsized ? 0 : static_cast<quint64>(4 + body.size()), 4);
        file += "WAVE";
    }
    file += body;
    fuzz::WriteFile(path, file);

    std::vector<MadeChunk> carried;
    for (const MadeChunk& c : chunks) {
        if (!c.afterAudio && !IsOwnOrPadding(c.id)) carried.push_back(c);
    }
    for (const MadeChunk& c : chunks) {
        if (c.afterAudio && !IsOwnOrPadding(c.id)) carried.push_back(c);
    }
    return carried;
}

void CopyOfMadeSource(FuzzedDataProvider& in) {
    static const QString path = fuzz::ScratchPath("made.wav");
    const std::vector<MadeChunk> made = MakeSource(in, path);
    const WavLayout source = ReadWavLayout(path);
    FUZZ_CHECK(source.isWav && source.FramesCountable());
    FUZZ_CHECK(!source.walkBroken && !source.unfinished && !source.truncated);
    FUZZ_CHECK(source.carried.size() == made.size());
    const QByteArray bytes = fuzz::ReadFile(path);
    for (size_t i = 0; i < made.size() && i < source.carried.size(); ++i) {
        const CarriedChunk& chunk = source.carried[i];
        FUZZ_CHECK(chunk.id == made[i].id && chunk.afterAudio == made[i].afterAudio);
        FUZZ_CHECK(bytes.mid(chunk.offset, chunk.size) == made[i].body);
    }
    const FaithfulPlan plan = fuzz::CopyAndCheck(path);
    FUZZ_CHECK(plan.faithful);
}

// The header of a copy of any length, written with its chunks and its audio left a hole.
void Rf64HeaderRoundTrip(FuzzedDataProvider& in) {
    static const QString path = fuzz::ScratchPath("long.wav");
    const Format f = MakeFormat(in, 2);
    WavLayout source;
    source.isWav = true;
    source.fmtBody = f.fmt;
    source.formatTag = f.isFloat ? 3 : 1;
    source.extensible = f.extensible;
    source.channels = f.channels;
    source.rate = f.rate;
    source.blockAlign = f.bytes * f.channels;
    source.bitsPerSample = f.bytes * 8;

    // Lengths anywhere, and around the largest a RIFF size counts.
    const std::vector<MadeChunk> chunks = MakeChunks(in);
    qint64 before = 0;
    qint64 after = 0;
    for (const MadeChunk& c : chunks) {
        (c.afterAudio ? after : before) += ChunkBytes(c.id, c.body).size();
    }
    qint64 frames = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            frames = in.ConsumeIntegralInRange<qint64>(0, 1 << 20);
            break;
        case 1:
            frames = 0xFFFFFFFFLL / f.bytes + in.ConsumeIntegralInRange<qint64>(-200, 200);
            break;
        default:
            frames = in.ConsumeIntegralInRange<qint64>(0, qint64(1) << 36);
            break;
    }
    const qint64 audio = frames * f.bytes;
    const QByteArray head = CopyHead(source, frames, audio, before + after);
    const bool rf64 = head.startsWith("RF64");
    QByteArray start = head;
    for (const MadeChunk& c : chunks) {
        if (!c.afterAudio) start += ChunkBytes(c.id, c.body);
    }
    start += DataChunkHead(audio, rf64);
    QByteArray end;
    if (audio & 1) end.append('\0');
    for (const MadeChunk& c : chunks) {
        if (c.afterAudio) end += ChunkBytes(c.id, c.body);
    }
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(ftruncate(fd, start.size() + audio + end.size()) == 0);
    FUZZ_CHECK(pwrite(fd, start.constData(), start.size(), 0) == start.size());
    FUZZ_CHECK(pwrite(fd, end.constData(), end.size(), start.size() + audio) == end.size());
    close(fd);
    const qint64 length = start.size() + audio + end.size();

    // RF64 exactly when the plain header's RIFF size would not fit below all ones.
    const qint64 plainLength = rf64 ? length - 36 : length;
    FUZZ_CHECK(rf64 == (plainLength - 8 > 0xFFFFFFFELL));
    const WavLayout back = ReadWavLayout(path);
    FUZZ_CHECK(back.isWav && back.rf64 == rf64);
    FUZZ_CHECK(back.fileLength == length && back.riffEnd == length);
    FUZZ_CHECK(back.riffComplete && back.trailingBytes == 0);
    FUZZ_CHECK(!back.unfinished && !back.truncated && !back.walkBroken);
    FUZZ_CHECK(back.dataDeclared == audio && back.dataLength == audio);
    FUZZ_CHECK(back.channels == 1 && back.rate == f.rate && back.Frames() == frames);
    FUZZ_CHECK(back.formatTag == source.formatTag && back.extensible == f.extensible);
    std::vector<MadeChunk> carried;
    for (const MadeChunk& c : chunks) {
        if (!c.afterAudio && !IsOwnOrPadding(c.id)) carried.push_back(c);
    }
    for (const MadeChunk& c : chunks) {
        if (c.afterAudio && !IsOwnOrPadding(c.id)) carried.push_back(c);
    }
    FUZZ_CHECK(back.carried.size() == carried.size());
    for (size_t i = 0; i < carried.size() && i < back.carried.size(); ++i) {
        FUZZ_CHECK(back.carried[i].id == carried[i].id);
        FUZZ_CHECK(ReadChunkBody(path, back.carried[i]) == carried[i].body);
    }
    if (f.isFloat) {
        // The fact chunk counts the frames, all ones beyond 32 bits.
        const int at = head.size() - 4;
        const quint32 fact = qFromLittleEndian<quint32>(head.constData() + at);
        FUZZ_CHECK(fact == (frames >= 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<quint32>(frames)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        CopyOfMadeSource(in);
    } else {
        Rf64HeaderRoundTrip(in);
    }
    return 0;
}
