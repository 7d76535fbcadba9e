// Faithful copies: the look at the channels, the carried chunks, the copy's header and the
// reasons given for a failure, over WAV files made byte by byte and the real sox.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/statvfs.h>

#include <QFile>
#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "ReduceTestSupport.h"
#include "reduce/ChannelLook.h"
#include "reduce/CopyFailure.h"
#include "reduce/FaithfulCopy.h"
#include "reduce/WavChunks.h"
#include "support/TestSupport.h"

namespace quenlyte {
namespace {

// Short form for streaming a QString into a gtest message.
std::string S(const QString& text) { return text.toStdString(); }

// Writes the low `bytes` bytes of value, least significant first: 0x1234 with 2 gives 34 12. A
// negative value cast to quint64 gives its two's complement, so -1 with 3 gives FF FF FF.
void AppendLe(QByteArray& b, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A RIFF chunk: the 4-byte id, the body length as 32-bit little-endian (the pad byte not counted),
// the body, then a zero pad byte when the length is odd. A 603-byte body gives 8 + 603 + 1 = 612
// bytes.
QByteArray Chunk(const char* id, const QByteArray& body) {
    QByteArray chunk(id, 4);
    AppendLe(chunk, static_cast<quint64>(body.size()), 4);
    chunk += body;
    if (body.size() & 1) chunk.append('\0');
    return chunk;
}

// A chunk body of odd or even length whose bytes say where they come from.
QByteArray Body(const char* id, int length) {
    // Whole pieces (id plus counter) are appended until the length is reached, then cut:
    // Body("abcd", 7) builds "abcd0abcd1" and returns "abcd0ab".
    QByteArray body;
    for (int i = 0; body.size() < length; ++i) body += QByteArray(id, 4) + QByteArray::number(i);
    return body.left(length);
}

// Samples as the file holds them: one value per channel per frame, full scale 1.0.
using Signal = std::function<double(int frame, int channel)>;

// By default, two channels of 16-bit PCM, 4410 frames at 44100 Hz (0.1 s); signal must be set
// before WavBytes or Audio is called.
struct Made {
    int channels = 2;
    int bits = 16;
    bool isFloat = false;
    bool extensible = false;
    int frames = 4410;
    Signal signal;
    QByteArray before;  // whole chunks before the audio
    QByteArray after;   // whole chunks after the audio, inside the RIFF chunk
    QByteArray tail;    // bytes after the RIFF chunk
};

// Float samples are stored as the 4 bytes of the IEEE float. Integer samples are scaled by
// 2^(bits-1), rounded and clamped to [-full, full-1]: at 16 bits, 0.5 gives 16384 and 1.0 clamps
// to 32767. 8-bit samples are offset by 128, so 0.0 gives 128.
QByteArray Encode(double x, int bits, bool isFloat) {
    QByteArray b;
    if (isFloat) {
        const float f = static_cast<float>(x);
        quint32 raw;
        std::memcpy(&raw, &f, 4);
        AppendLe(b, raw, 4);
        return b;
    }
    const double full = std::ldexp(1.0, bits - 1);
    const qint64 v = std::clamp<qint64>(std::llround(x * full), -static_cast<qint64>(full),
                                        static_cast<qint64>(full) - 1);
    AppendLe(b, static_cast<quint64>(bits == 8 ? v + 128 : v), bits / 8);
    return b;
}

// The audio of one channel (or of every channel) as the file holds it.
QByteArray Audio(const Made& m, int onlyChannel = -1) {
    // Frames are interleaved channel by channel. With onlyChannel set, only that channel's samples
    // are kept, which is what a one-channel exact copy must hold.
    QByteArray audio;
    for (int f = 0; f < m.frames; ++f) {
        for (int c = 0; c < m.channels; ++c) {
            if (onlyChannel < 0 || c == onlyChannel)
                audio += Encode(m.signal(f, c), m.bits, m.isFloat);
        }
    }
    return audio;
}

// The fmt body is the tag (0xFFFE extensible, 3 float, 1 PCM), channels, 44100 Hz, bytes per
// second, block size and bits. Extensible adds the size of the extension (22), valid bits, a
// channel mask and a 16-byte sub-format.
QByteArray WavBytes(const Made& m) {
    const int bytes = m.bits / 8;
    QByteArray fmt;
    AppendLe(fmt, m.extensible ? 0xFFFE : (m.isFloat ? 3 : 1), 2);
    AppendLe(fmt, m.channels, 2);
    AppendLe(fmt, 44100, 4);
    AppendLe(fmt, 44100 * bytes * m.channels, 4);
    AppendLe(fmt, bytes * m.channels, 2);
    AppendLe(fmt, m.bits, 2);
    if (m.extensible) {
        AppendLe(fmt, 22, 2);
        AppendLe(fmt, m.bits, 2);
        AppendLe(fmt, m.channels == 6 ? 0x3F : 0x3, 4);
        fmt += QByteArray::fromHex(m.isFloat ? "0300000000001000800000aa00389b71"
                                             : "0100000000001000800000aa00389b71");
    }
    // The RIFF size counts the body alone; tail lies outside it. Default stereo 16-bit: "WAVE" 4 +
    // fmt chunk 24 + data chunk 8 + 17640 = 17676, and the file is 17684 bytes.
    QByteArray body =
        QByteArray("WAVE") + Chunk("fmt ", fmt) + m.before + Chunk("data", Audio(m)) + m.after;
    QByteArray file("RIFF");
    AppendLe(file, static_cast<quint64>(body.size()), 4);
    return file + body + m.tail;
}

// The sample of a sine at hz at 44100 Hz, with peak level.
double Sine(int frame, double hz, double level) {
    return level * std::sin(2 * M_PI * hz * frame / 44100);
}
// Deterministic noise at about the given peak.
double Noise(int frame, double peak) { return peak * (((frame * 7919) % 2001) - 1000) / 1000.0; }

// What libsndfile reads from a file: every sample, interleaved, and the channel count.
std::vector<double> ReadSamples(const QString& path, int* channels = nullptr) {
    // Returns an empty vector when the file cannot be opened, leaving *channels unchanged. Doubles
    // are read as libsndfile scales them by default, full scale 1.0.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<double> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    if (channels != nullptr) *channels = info.channels;
    return samples;
}

// Runs the installed sox when the plan asks, as the run does, and finishes the copy.
FaithfulResult Copy(const FaithfulPlan& plan, const QString& output) {
    // When no sox runs, FinishFaithfulCopy gets a default RunOutcome. An empty string from
    // PrepareFaithfulSox means the request is ready.
    RunOutcome outcome;
    if (plan.runSox) {
        RunRequest request;
        request.program = QStringLiteral("sox");
        EXPECT_EQ(PrepareFaithfulSox(plan, output, request), QString());
        outcome = test::RunToEnd(request);
    }
    return FinishFaithfulCopy(plan, outcome, output);
}

QByteArray DataOf(const QString& path) {
    // The data chunk's bytes exactly as the layout locates them.
    const WavLayout layout = ReadWavLayout(path);
    return test::ReadBytes(path).mid(layout.dataOffset, layout.dataLength);
}

QStringList ChunkIds(const WavLayout& layout) {
    QStringList ids;
    // Each carried chunk as its id plus "<" before the audio or ">" after it, e.g. "bext<" or
    // "LIST>".
    for (const CarriedChunk& c : layout.carried) {
        ids.append(QString::fromLatin1(c.id) +
                   (c.afterAudio ? QStringLiteral(">") : QStringLiteral("<")));
    }
    return ids;
}

// A 440 Hz sine at half scale, the same on every channel, so the channels are identical.
const Signal kSine = [](int f, int) { return Sine(f, 440, 0.5); };

// For each source, the plan, the copy, the verdict, the note and the warning are checked, then the
// format, the frame count, the samples (exact or close to the mix) and the carried chunks.
TEST(FaithfulCopy, EachKindOfSourceGetsItsBestOneChannelCopy) {
    test::Sandbox box;
    box.MakeFolder(QStringLiteral("out"));
    const QByteArray bext = Chunk("bext", Body("bext", 603));
    const QByteArray ixml = Chunk("iXML", Body("<BWFXML>", 211));
    const QByteArray cue = Chunk("cue ", Body("cue ", 28));
    const QByteArray list = Chunk("LIST", QByteArray("INFO") + Chunk("INAM", "Take 3\0"));
    const QByteArray smpl = Chunk("smpl", Body("smpl", 61));
    const QByteArray id3v1 = QByteArray("TAG") + QByteArray(125, 'x');

    enum Expect { kExactChannel0, kExactChannel1, kExactAll, kMix, kFloatMix };
    struct Case {
        const char* name;
        Made made;
        Expect expect;
        bool runsSox;
        const char* note;
        const char* warning;  // a part of the warning; "" for none
        const char* chunks;   // carried chunks, "<" before the audio, ">" after it
    };
    auto made = [](int channels, int bits, Signal signal) {
        Made m;
        m.channels = channels;
        m.bits = bits;
        m.signal = std::move(signal);
        return m;
    };
    // JUNK is placed among the chunks before the audio, but the expected list "bext< iXML< cue <
    // LIST> smpl>" leaves it out: it is not carried.
    Made withChunks = made(2, 24, [](int f, int c) { return Sine(f, c ? 660 : 440, 0.4); });
    withChunks.before = bext + ixml + Chunk("JUNK", QByteArray(28, 0)) + cue;
    withChunks.after = list + smpl;
    Made id3Tail = made(1, 16, kSine);
    id3Tail.tail = id3v1;
    Made zeroTail = made(1, 16, kSine);
    zeroTail.tail = QByteArray(4096, 0);
    Made twoData = made(1, 16, kSine);
    twoData.after = Chunk("data", QByteArray(4000, 'z'));
    // A float signal at 1.5 times full scale; 20·log10(1.5) ≈ 3.5, hence "+3.5 dB" in the expected
    // warning.
    Made overs = made(2, 32, [](int f, int c) { return Sine(f, c ? 300 : 440, 1.5); });
    overs.isFloat = true;
    // Six extensible 24-bit channels at 200 to 700 Hz, all different, so sox must mix them.
    Made wide = made(6, 24, [](int f, int c) { return Sine(f, 200 + 100 * c, 0.3); });
    wide.extensible = true;

    // The cases can be checked by hand: noise at peak 1e-4 is 20·log10(1e-4) = -80 dBFS and counts
    // as silent. For R = -0.95 L the mix is (1 - 0.95)/2 = 0.025 of L, and 20·log10(0.025) ≈ -32,
    // hence "32 dB quieter". L = -R mixes to silence.
    const Case cases[] = {
        {"dual mono 16", made(2, 16, kSine), kExactChannel0, false,
         "the channels were identical: nothing was lost", "", ""},
        {"dual mono 24", made(2, 24, kSine), kExactChannel0, false,
         "the channels were identical: nothing was lost", "", ""},
        {"left only", made(2, 16, [](int f, int c) { return c ? 0.0 : Sine(f, 440, 1.0); }),
         kExactChannel0, false, "channel 2 was silent: the copy is channel 1", "", ""},
        {"left only, 8 bit", made(2, 8, [](int f, int c) { return c ? 0.0 : Sine(f, 440, 0.8); }),
         kExactChannel0, false, "channel 2 was silent: the copy is channel 1", "", ""},
        {"right only, -80 dBFS noise left",
         made(2, 24, [](int f, int c) { return c ? Sine(f, 440, 0.9) : Noise(f, 1e-4); }),
         kExactChannel1, false, "channel 1 was silent: the copy is channel 2", "", ""},
        {"L = -R",
         made(2, 16, [](int f, int c) { return c ? -Sine(f, 440, 0.5) : Sine(f, 440, 0.5); }), kMix,
         true, "", "the channels cancel each other: the copy is silent", ""},
        {"R = -0.95 L",
         made(2, 24,
              [](int f, int c) { return c ? -0.95 * Sine(f, 440, 0.5) : Sine(f, 440, 0.5); }),
         kMix, true, "",
         "the channels cancel each other: the copy is 32 dB quieter than the recording", ""},
        {"stereo mix", made(2, 16, [](int f, int c) { return Sine(f, c ? 660 : 440, 0.4); }), kMix,
         true, "", "", ""},
        {"already mono", made(1, 24, kSine), kExactAll, false,
         "already one channel: the copy is the same audio", "", ""},
        {"5.1 extensible", wide, kMix, true, "", "", ""},
        {"chunks before and after", withChunks, kMix, true, "", "",
         "bext< iXML< cue < LIST> smpl>"},
        {"ID3v1 tail", id3Tail, kExactAll, false, "already one channel: the copy is the same audio",
         "", ""},
        {"zero tail", zeroTail, kExactAll, false, "already one channel: the copy is the same audio",
         "", ""},
        {"two data chunks", twoData, kExactAll, false,
         "already one channel: the copy is the same audio",
         "the file holds a second block of audio that was not read", ""},
        {"float over full scale", overs, kFloatMix, false, "",
         "the recording has peaks over full scale (+3.5 dB): the copy keeps them", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source =
            box.MakeFile(QString::fromUtf8(c.name) + QStringLiteral(".wav"), WavBytes(c.made));
        // One output path for all cases. mix.raw beside it must be gone after each copy.
        const QString output = box.Path(QStringLiteral("out/copy.wav"));
        const QString soxOutput = box.Path(QStringLiteral("out/mix.raw"));

        const FaithfulPlan plan = PlanFaithfulCopy(source);
        ASSERT_TRUE(plan.faithful);
        EXPECT_EQ(plan.runSox, c.runsSox);
        const FaithfulResult result = Copy(plan, output);

        // A non-empty warning in the table means Verdict::Warning; otherwise Verdict::Reduced.
        EXPECT_EQ(result.verdict, c.warning[0] ? Verdict::Warning : Verdict::Reduced)
            << S(result.reason);
        EXPECT_EQ(result.note, QString::fromUtf8(c.note));
        EXPECT_EQ(result.reason, QString::fromUtf8(c.warning));
        EXPECT_FALSE(QFile::exists(soxOutput));
        // The reported size must match the file on disk.
        ASSERT_EQ(result.sizeAfter, QFile(output).size());

        // The copy: one channel, the source's format and header family, every frame.
        const WavLayout copy = ReadWavLayout(output);
        const WavLayout from = ReadWavLayout(source);
        ASSERT_TRUE(copy.isWav);
        EXPECT_TRUE(copy.riffComplete);
        EXPECT_EQ(copy.trailingBytes, 0);
        EXPECT_EQ(copy.channels, 1);
        EXPECT_EQ(copy.formatTag, from.formatTag);
        EXPECT_EQ(copy.bitsPerSample, from.bitsPerSample);
        EXPECT_EQ(copy.extensible, from.extensible);
        EXPECT_EQ(copy.Frames(), c.made.frames);

        // The samples: exact where exact, else the mix within SoX's dither.
        switch (c.expect) {
            case kExactChannel0:
            case kExactChannel1:
                // An exact copy holds the chosen channel's bytes unchanged, e.g. channel 2 when
                // channel 1 is near-silent noise.
                EXPECT_TRUE(DataOf(output) == Audio(c.made, c.expect == kExactChannel1 ? 1 : 0));
                break;
            case kExactAll:
                EXPECT_TRUE(DataOf(output) == Audio(c.made));
                break;
            case kMix:
            case kFloatMix: {
                const std::vector<double> samples = ReadSamples(output);
                ASSERT_EQ(samples.size(), static_cast<size_t>(c.made.frames));
                // Float mixes may differ by 1e-6. Integer mixes may differ by 2.5 steps of the
                // source's resolution: 2.5/32768 ≈ 7.6e-5 at 16 bits and 2.5/8388608 ≈ 3.0e-7 at
                // 24 bits.
                const double step =
                    c.expect == kFloatMix ? 1e-6 : 2.5 / std::ldexp(1.0, c.made.bits - 1);
                double worst = 0;
                for (int f = 0; f < c.made.frames; ++f) {
                    double sum = 0;
                    for (int ch = 0; ch < c.made.channels; ++ch) sum += c.made.signal(f, ch);
                    // The reference mix is the mean of the channels, not their sum, and the worst
                    // deviation over all frames is kept.
                    worst = std::max(worst, std::fabs(samples[f] - sum / c.made.channels));
                }
                EXPECT_LE(worst, step);
                // The float copy must keep at least one sample above 1.0.
                if (c.expect == kFloatMix) {
                    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 1.0)
                        << "not clipped";
                }
                break;
            }
        }

        // Carried chunks: byte for byte, in the source's order and place.
        EXPECT_EQ(S(ChunkIds(copy).join(QLatin1Char(' '))), c.chunks);
        ASSERT_EQ(copy.carried.size(), from.carried.size());
        // Both files carry the same number of chunks in the same order, so the bodies are compared
        // pairwise.
        for (size_t i = 0; i < copy.carried.size(); ++i) {
            EXPECT_EQ(ReadChunkBody(output, copy.carried[i]),
                      ReadChunkBody(source, from.carried[i]));
        }
    }
}

// The copy stays a valid WAV: sox and libsndfile read it, chunks and all, without complaint.
TEST(FaithfulCopy, CarriedChunksLeaveACopyEveryReaderTakes) {
    test::Sandbox box;
    Made m;
    m.bits = 24;
    m.frames = 44100;
    m.signal = [](int f, int c) { return c ? 0.0 : Sine(f, 440, 0.5); };
    m.before = Chunk("bext", Body("bext", 603)) + Chunk("iXML", Body("<BWFXML>", 211)) +
               Chunk("cue ", Body("cue ", 28));
    m.after = Chunk("LIST", QByteArray("INFO") + Chunk("INAM", "Take 3\0")) +
              Chunk("smpl", Body("smpl", 61));
    // The same Made serves both passes; the second replaces the signal with two different tones,
    // so the plan changes from copying a channel to a sox mix.
    for (const bool mix : {false, true}) {
        SCOPED_TRACE(mix ? "mixed by sox" : "one live channel");
        if (mix) m.signal = [](int f, int c) { return Sine(f, c ? 660 : 440, 0.4); };
        const QString source = box.MakeFile(QStringLiteral("take.bwf"), WavBytes(m));
        const QString output = box.Path(QStringLiteral("copy.wav"));
        const FaithfulPlan plan = PlanFaithfulCopy(source);
        EXPECT_EQ(plan.runSox, mix);
        ASSERT_EQ(Copy(plan, output).verdict, Verdict::Reduced);

        QString info;
        // "sox --i" reports the header; the copy must show one channel and all 44100 samples.
        EXPECT_EQ(test::RunProgram(QStringLiteral("sox"), {QStringLiteral("--i"), output}, &info),
                  0);
        EXPECT_TRUE(info.contains(QLatin1String("Channels       : 1"))) << S(info);
        EXPECT_TRUE(info.contains(QLatin1String("44100 samples"))) << S(info);
        QProcess stat;
        // "-n stat" decodes every sample and writes its report to standard error, where any WARN
        // or FAIL would show.
        stat.start(QStringLiteral("sox"), {output, QStringLiteral("-n"), QStringLiteral("stat")});
        ASSERT_TRUE(stat.waitForFinished());
        EXPECT_EQ(stat.exitCode(), 0);
        const QString said = QString::fromUtf8(stat.readAllStandardError());
        EXPECT_FALSE(said.contains(QLatin1String("WARN")) || said.contains(QLatin1String("FAIL")))
            << S(said);

        SF_INFO sf{};
        SNDFILE* file = sf_open(QFile::encodeName(output).constData(), SFM_READ, &sf);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(sf.frames, 44100);
        // Read back as plain WAV 24-bit PCM, the same format as the source.
        EXPECT_EQ(sf.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        std::vector<int> samples(44100);
        EXPECT_EQ(sf_readf_int(file, samples.data(), 44100), 44100);
        sf_close(file);
    }
}

TEST(FaithfulCopy, AnRf64HeaderCountsSizesBeyondFourGigabytes) {
    Made m;
    m.bits = 24;
    m.signal = kSine;
    test::Sandbox box;
    const WavLayout source = ReadWavLayout(box.MakeFile(QStringLiteral("s.wav"), WavBytes(m)));
    // frames · 3 bytes of mono 24-bit audio, which is even, so the data chunk needs no pad byte.
    const qint64 frames = (qint64(5) << 30) / 3;  // 5 GiB of mono 24-bit, minus a byte
    const qint64 audio = frames * 3;
    const QByteArray head = CopyHead(source, frames, audio, 1000);
    // The head starts with RF64, a RIFF size of all ones, WAVE and a 28-byte ds64 chunk (RIFF
    // size, data size and frame count of 8 bytes each, plus a 4-byte table count). That puts the
    // RIFF size at offset 20, the data size at 28 and the frame count at 36.
    ASSERT_TRUE(head.startsWith(QByteArray("RF64\xff\xff\xff\xffWAVEds64\x1c\0\0\0", 20)));
    auto le64 = [&head](int at) { return qFromLittleEndian<qint64>(head.constData() + at); };
    // The whole copy is the head, the 1000 bytes that CopyHead is told will follow it, the 8-byte
    // data chunk head, the audio and a pad byte when the audio is odd. The RIFF size is all that
    // minus 8.
    const qint64 fileLength = head.size() + 1000 + 8 + audio + (audio & 1);
    EXPECT_EQ(le64(20), fileLength - 8);  // the RIFF size
    EXPECT_EQ(le64(28), audio);
    EXPECT_EQ(le64(36), frames);
    // fmt starts at 48 after the 48 bytes of RF64 and ds64; its channel count lies at 48 + 8 + 2 =
    // 58.
    EXPECT_EQ(head.mid(48, 8), QByteArray("fmt \x10\0\0\0", 8)) << "a plain header stays plain";
    EXPECT_EQ(qFromLittleEndian<quint16>(head.constData() + 58), 1) << "one channel";
    // Under RF64 the data chunk's 32-bit size is all ones; the real size is in ds64.
    EXPECT_EQ(DataChunkHead(audio, true), QByteArray("data\xff\xff\xff\xff", 8));

    // The largest copy a RIFF size can count stays a plain WAV.
    // (A size of all ones means "unknown" to many readers: that copy is RF64.)
    const qint64 fits = 0xFFFFFFFELL - (4 + 8 + 16 + 8) - 1000;
    // fits = 0xFFFFFFFE - 36 - 1000, where 36 is "WAVE", the 24-byte fmt chunk and the 8-byte data
    // head. The RIFF size is then exactly 0xFFFFFFFE, so the head stays RIFF. One more byte makes
    // the audio odd and adds a pad byte, which no longer fits, so the head becomes RF64.
    EXPECT_EQ(CopyHead(source, fits / 3, fits, 1000).left(8), QByteArray("RIFF\xfe\xff\xff\xff"));
    EXPECT_TRUE(CopyHead(source, fits / 3, fits + 1, 1000).startsWith("RF64"));

    // A float copy names its frames in a fact chunk, beyond 32 bits in ds64 alone.
    Made f;
    f.signal = kSine;
    f.bits = 32;
    f.isFloat = true;
    const WavLayout floats = ReadWavLayout(box.MakeFile(QStringLiteral("f.wav"), WavBytes(f)));
    // 5 GiB of frames does not fit 32 bits, so the fact chunk's count is all ones and only ds64
    // holds the real number.
    const QByteArray floatHead = CopyHead(floats, qint64(5) << 30, qint64(20) << 30, 0);
    EXPECT_TRUE(floatHead.endsWith(QByteArray("fact\x04\0\0\0\xff\xff\xff\xff", 12)));

    // All ones in 32 bits is an ordinary size in ds64: a copy with exactly that much audio
    // (a hole in a sparse file) reads back as written.
    Made bytes8;
    bytes8.channels = 1;
    bytes8.bits = 8;
    bytes8.signal = kSine;
    const WavLayout source8 =
        ReadWavLayout(box.MakeFile(QStringLiteral("8.wav"), WavBytes(bytes8)));
    // 0xFFFFFFFF bytes of 8-bit mono, one frame per byte; the count is odd, so the file is resized
    // to the head, the audio and one pad byte.
    const qint64 audio8 = 0xFFFFFFFFLL;
    const QByteArray head8 = CopyHead(source8, audio8, audio8, 0) + DataChunkHead(audio8, true);
    ASSERT_TRUE(head8.startsWith("RF64"));
    QFile copy(box.Path(QStringLiteral("long.wav")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    copy.write(head8);
    ASSERT_TRUE(copy.resize(head8.size() + audio8 + 1));
    copy.close();
    const WavLayout back = ReadWavLayout(copy.fileName());
    // ReadWavLayout must take the ds64 value 0xFFFFFFFF as a real size, not as an unfinished
    // recording, and the RIFF chunk must end at the file's end.
    EXPECT_TRUE(back.rf64);
    EXPECT_FALSE(back.unfinished);
    EXPECT_TRUE(back.riffComplete);
    EXPECT_EQ(back.Frames(), audio8);
    EXPECT_EQ(back.riffEnd, copy.size());
}

// An extensible header cut short after its sub-format's tag: the copy names the format
// plainly, and every reader takes it as that format.
TEST(FaithfulCopy, AShortExtensibleHeaderGivesAPlainOne) {
    Made m;
    m.extensible = true;
    m.frames = 10;
    m.signal = kSine;
    const QByteArray whole = WavBytes(m);
    // The fmt body starts at offset 20 (12 bytes of RIFF head, 8 of fmt head). Its first 26 bytes
    // are the 16 plain bytes, the extension's size, valid bits, the mask and the sub-format's
    // first 2 bytes. A LIST chunk then comes before the audio.
    const QByteArray body = QByteArray("WAVE") + Chunk("fmt ", whole.mid(20, 26)) +
                            Chunk("LIST", Body("LIST", 9)) + Chunk("data", Audio(m));
    QByteArray bytes("RIFF");
    AppendLe(bytes, static_cast<quint64>(body.size()), 4);
    test::Sandbox box;
    const FaithfulPlan plan = PlanFaithfulCopy(box.MakeFile(QStringLiteral("s.wav"), bytes + body));
    ASSERT_TRUE(plan.faithful);
    EXPECT_TRUE(plan.layout.extensible);
    const QString output = box.Path(QStringLiteral("copy.wav"));
    ASSERT_EQ(Copy(plan, output).verdict, Verdict::Reduced);
    const WavLayout copy = ReadWavLayout(output);
    // The copy's tag is plain PCM (1), not extensible, and the LIST chunk is still carried before
    // the audio.
    EXPECT_EQ(copy.formatTag, 1);
    EXPECT_FALSE(copy.extensible);
    EXPECT_EQ(copy.Frames(), 10);
    EXPECT_EQ(ChunkIds(copy), QStringList{QStringLiteral("LIST<")});
    EXPECT_EQ(test::SampleFrames(output), 10);
}

TEST(FaithfulCopy, AnRf64SourceIsReadInFull) {
    test::Sandbox box;
    const QString path = box.Path(QStringLiteral("long.wav"));
    // libsndfile writes a real RF64 file, stereo 16-bit at 8000 Hz.
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<short> frames(2000);
    // Both channels get the same value i·30 (at most 29970, within a short), so the look must find
    // identical channels.
    for (int i = 0; i < 1000; ++i) frames[2 * i] = frames[2 * i + 1] = static_cast<short>(i * 30);
    sf_writef_short(file, frames.data(), 1000);
    sf_close(file);

    const FaithfulPlan plan = PlanFaithfulCopy(path);
    EXPECT_TRUE(plan.layout.rf64);
    EXPECT_EQ(plan.layout.Frames(), 1000);
    EXPECT_EQ(plan.look.choice, MixChoice::Identical);
    const QString output = box.Path(QStringLiteral("copy.wav"));
    EXPECT_EQ(Copy(plan, output).verdict, Verdict::Reduced);
    EXPECT_EQ(test::SampleFrames(output), 1000);
}

// SoX's warnings reach a person without the work folder: the carried tool they begin with
// by its own name, the copy as "the copy"; SoX written by itself or after our header alike.
TEST(FaithfulCopy, SoxWarningsNameNoWorkFolder) {
    // The copy goes into a work folder, and the warnings are swapped for lines as the carried sox
    // prints them. The reason must name neither the folder nor the copy's path, once with 16-bit
    // and once with 24-bit audio.
    test::Sandbox box;
    const QString work = box.MakeFolder(QStringLiteral("work"));
    for (const int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        Made m;
        m.bits = bits;
        m.signal = [](int f, int c) { return Sine(f, c ? 660 : 440, 0.4); };
        const QString source = box.MakeFile(QStringLiteral("mix.wav"), WavBytes(m));
        const QString output = work + QStringLiteral("/rtanek12345678.wav");
        const FaithfulPlan plan = PlanFaithfulCopy(source);
        ASSERT_TRUE(plan.runSox);
        RunRequest request;
        request.program = QStringLiteral("sox");
        ASSERT_EQ(PrepareFaithfulSox(plan, output, request), QString());
        RunOutcome outcome = test::RunToEnd(request);
        ASSERT_TRUE(outcome.Succeeded()) << S(outcome.errorLine);
        // As the run's carried SoX says it, from the work folder.
        outcome.warnings = {work + QStringLiteral("/sox WARN dither: dither clipped 5 samples"),
                            work + QStringLiteral("/sox WARN wav: ") + output + QStringLiteral(
                                                                         ": premature EOF")};
        const FaithfulResult result = FinishFaithfulCopy(plan, outcome, output);
        EXPECT_EQ(result.verdict, Verdict::Warning);
        // "work/sox" becomes "sox", and the copy's full path becomes "the copy"; the warnings are
        // joined with newlines.
        EXPECT_EQ(result.reason,
                  QStringLiteral("sox WARN dither: dither clipped 5 samples\n"
                                 "sox WARN wav: the copy: premature EOF"));
        QFile::remove(output);
    }
}

// Two channels of 16 bits are summed exactly, four frames at a time and the rest one by one:
// the extreme samples, a frame count that is no multiple of four, one differing frame
// among equal ones.
TEST(ChannelLook, SumsTwoChannelsOf16BitsExactly) {
    test::Sandbox box;
    using Frames = std::vector<std::pair<int, int>>;
    // Each pair is a frame's left and right integer samples; dividing by 32768 makes Encode write
    // back the same integers, e.g. -32768 → -1.0 → -32768.
    auto fileOf = [&box](const char* name, const Frames& frames) {
        Made m;
        m.frames = static_cast<int>(frames.size());
        m.signal = [frames](int f, int c) {
            return (c ? frames[f].second : frames[f].first) / 32768.0;
        };
        return box.MakeFile(QString::fromUtf8(name), WavBytes(m));
    };
    Frames mixed;
    const int edges[] = {-32768, 32767, -32767, 0, 1, -1};
    // The first 36 frames pair every extreme with every extreme: the left cycles through edges
    // with f % 6, the right with (f / 6) % 6. Later frames are spread over [-32768, 32767] by
    // multiplying with a prime mod 65536. 4413 = 4·1103 + 1 leaves one frame after the groups of
    // four.
    for (int f = 0; f < 4413; ++f) {
        const int left = f < 36 ? edges[f % 6] : ((f * 7919) % 65536) - 32768;
        const int right = f < 36 ? edges[(f / 6) % 6] : ((f * 104729) % 65536) - 32768;
        mixed.push_back({left, right});
    }
    const ChannelLook look = LookAtChannels(fileOf("mixed.wav", mixed));
    // Long double sums as an exact reference; each mixed frame adds ((l + r)/2)², e.g. l = r =
    // -32768 adds 32768².
    long double squares[2] = {0, 0}, mix = 0;
    int peaks[2] = {0, 0};
    for (const auto& [left, right] : mixed) {
        peaks[0] = std::max(peaks[0], std::abs(left));
        peaks[1] = std::max(peaks[1], std::abs(right));
        squares[0] += static_cast<long double>(left) * left;
        squares[1] += static_cast<long double>(right) * right;
        mix += static_cast<long double>(left + right) * (left + right) / 4;
    }
    const double n = static_cast<double>(mixed.size());
    ASSERT_EQ(look.frames, static_cast<qint64>(mixed.size()));
    for (int c = 0; c < 2; ++c) {
        // The peak is compared exactly: the largest |sample| over 32768, so -32768 gives 1.0.
        EXPECT_EQ(look.peak[c], peaks[c] / 32768.0) << c;
        EXPECT_NEAR(look.rms[c], std::sqrt(static_cast<double>(squares[c]) / n) / 32768.0, 1e-12);
    }
    // The mix's RMS is the square root of the mean of ((l + r)/2)² over all 4413 frames, scaled by
    // 32768.
    EXPECT_NEAR(look.mixRms, std::sqrt(static_cast<double>(mix) / n) / 32768.0, 1e-12);

    // Equal channels are identical, the extremes included; one differing frame, among the
    // first four or the last (summed on its own), is not.
    Frames same;
    for (const auto& frame : mixed) same.push_back({frame.first, frame.first});
    EXPECT_EQ(LookAtChannels(fileOf("same.wav", same)).choice, MixChoice::Identical);
    // Index 1 lies in the first group of four, and the last index (4412) is the frame summed
    // alone. The right sample becomes 1 when the left is 0 and 0 otherwise, so the frame always
    // differs.
    for (const size_t at : {size_t{1}, same.size() - 1}) {
        Frames one = same;
        one[at].second = one[at].first == 0 ? 1 : 0;
        EXPECT_NE(LookAtChannels(fileOf("one.wav", one)).choice, MixChoice::Identical) << at;
    }
}

TEST(CopyFailure, ReasonsNameWhatIsWrong) {
    test::Sandbox box;
    Made m;
    m.signal = kSine;
    QByteArray manyChannels = WavBytes(m);
    // Offset 22 is the channel count (12 of RIFF head, 8 of fmt head, 2 of tag); setting it to
    // 65535 gives a header that is wrong but readable.
    qToLittleEndian<quint16>(65535, manyChannels.data() + 22);
    const QString flac = box.MakeFile(QStringLiteral("song.wav"),
                                      QByteArray("fLaC\0\0\0\x22", 8) + QByteArray(200, 'f'));
    const QString channels = box.MakeFile(QStringLiteral("channels.wav"), manyChannels);
    const QString text = box.MakeFile(QStringLiteral("text.wav"), "no sound in here");
    const QString good = box.MakeFile(QStringLiteral("good.wav"), WavBytes(m));
    const QString target = box.Path(QStringLiteral("copy.wav"));
    struct Case {
        const char* what;
        CopyFailureFacts facts;
        const char* reason;
    };
    // Each case gives the facts a failed copy leaves behind: the source, the target, sox's error
    // line, an errno and a byte count. A sox line of its own about no room counts like ENOSPC from
    // the program's own write.
    const Case cases[] = {
        {"FLAC named .wav",
         {flac, target, QStringLiteral("sox FAIL formats: can't open input file"), 0, -1},
         "not a WAV file (it looks like a FLAC file)"},
        {"65535 channels",
         {channels, target, QStringLiteral("sox FAIL formats: can't open input file"), 0, -1},
         "the header names 65535 channels"},
        {"text", {text, target, QString(), 0, -1}, "not a WAV file"},
        {"sox's own words",
         {good, target, QStringLiteral("sox FAIL wav: odd bytes"), 0, -1},
         "SoX cannot read this WAV: sox FAIL wav: odd bytes"},
        {"our write found no room",
         {good, target, QString(), ENOSPC, 1000},
         "the copy is incomplete: the disk may be full"},
        {"sox found no room",
         {good, target, QStringLiteral("sox FAIL sox: No space left on device"), 0, -1},
         "the copy is incomplete: the disk may be full"},
        {"room enough, copy short", {good, target, QString(), 0, 1000}, "the copy is incomplete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExplainCopyFailure(c.facts), QString::fromUtf8(c.reason));
    }
    // A file size limit hit while writing counts as no room, whatever the disk holds.
    box.MakeFile(QStringLiteral("copy.wav"), QByteArray(4096, 'x'));
    {
        test::FileSizeLimit limit(4096);
        EXPECT_EQ(ExplainCopyFailure({good, target, QString(), 0, 8192}),
                  QStringLiteral("the copy is incomplete: the disk may be full"));
    }

    // The beginning of a copy that SoX's mix is to follow cannot be written: the writer's own
    // words, as for any copy it writes, and nothing of it is left.
    {
        Made carried;
        carried.bits = 24;
        carried.signal = [](int f, int c) { return Sine(f, c == 0 ? 440 : 660, 0.5); };
        // An 8000-byte bext chunk makes the head that precedes sox's mix larger than the 4096-byte
        // limit. The two different tones make the plan's samples come from sox.
        carried.before = Chunk("bext", Body("bext", 8000));
        const FaithfulPlan plan =
            PlanFaithfulCopy(box.MakeFile(QStringLiteral("carried.wav"), WavBytes(carried)));
        ASSERT_EQ(plan.samples, CopySamples::SoxOutput);
        test::FileSizeLimit limit(4096);
        // The head's write fails with "File too large", which is returned as the reason, and the
        // partly written target is removed.
        EXPECT_EQ(StartFaithfulCopy(plan, target),
                  QStringLiteral("the copy could not be written: File too large"));
        EXPECT_FALSE(QFile::exists(target));
    }

    // What the planner leaves to the plain reduction.
    EXPECT_FALSE(PlanFaithfulCopy(flac).faithful);
    EXPECT_EQ(ReadWavLayout(flac).looksLike, QStringLiteral("a FLAC file"));
    EXPECT_EQ(ReadWavLayout(channels).headerFault,
              QStringLiteral("the header names 65535 channels"));
}

// Finished files are finished; unfinished recordings are read to their end.
TEST(WavChunks, TellsFinishedFilesFromUnfinishedRecordings) {
    test::Sandbox box;
    Made m;
    m.channels = 1;
    m.frames = 1000;
    m.signal = kSine;
    const QByteArray finished = WavBytes(m);  // 44-byte header, 2000 bytes of audio
    auto withSizes = [&finished](quint32 riff, quint32 data, const QByteArray& tail) {
        // The finished file is 12 + 24 + 8 + 2000 = 2044 bytes; offset 4 is the RIFF size and
        // offset 40 the data size (the fmt chunk ends at 36, then 4 bytes of "data").
        QByteArray b = finished + tail;
        qToLittleEndian(riff, b.data() + 4);
        qToLittleEndian(data, b.data() + 40);
        return b;
    };
    // The same audio under an RF64 header whose ds64 sizes no file can have (all ones, or
    // negative as signed numbers).
    auto rf64 = [&finished](quint64 riff, quint64 data) {
        // The ds64 body holds the RIFF size, the data size, 1000 frames and an empty table; the
        // fmt and data chunks of the finished file follow it.
        QByteArray ds64;
        AppendLe(ds64, riff, 8);
        AppendLe(ds64, data, 8);
        AppendLe(ds64, 1000, 8);
        AppendLe(ds64, 0, 4);
        QByteArray b =
            QByteArray("RF64\xff\xff\xff\xffWAVE", 12) + Chunk("ds64", ds64) + finished.mid(12);
        // The data chunk's own 32-bit size sits just before the 2000 audio bytes that end the
        // buffer; under RF64 it is all ones.
        qToLittleEndian<quint32>(0xFFFFFFFF, b.data() + b.size() - 2000 - 4);
        return b;
    };
    // A finished file without audio, its RIFF size counting a chunk after the empty data chunk.
    Made empty = m;
    empty.frames = 0;
    empty.after = Chunk("LIST", Body("LIST", 9));
    // A 100-byte LIST after the audio, counted in full by the RIFF size (2144), then 50 bytes cut,
    // so the chunk walk breaks at 2102 bytes while the audio stays whole.
    QByteArray cutList = finished + Chunk("LIST", Body("LIST", 100));
    qToLittleEndian<quint32>(static_cast<quint32>(cutList.size() - 8), cutList.data() + 4);
    cutList.chop(50);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool unfinished;
        qint64 frames;
        qint64 trailing;
        bool broken;
    };
    // Sizes of 0 or that stop short mark an unfinished recording that is still read to the file's
    // end (1000 frames); bytes after a complete RIFF chunk are only trailing.
    const Case cases[] = {
        {"finished", finished, false, 1000, 0, false},
        {"ID3v1 after the RIFF chunk", finished + QByteArray("TAG") + QByteArray(125, 'a'), false,
         1000, 128, false},
        {"zeros after the RIFF chunk", finished + QByteArray(4096, 0), false, 1000, 4096, false},
        {"sizes of 0", withSizes(0, 0, QByteArray()), true, 1000, 0, false},
        {"data size 0", withSizes(2036, 0, QByteArray()), true, 1000, 0, false},
        {"count stops at a quarter", withSizes(36 + 500, 500, QByteArray()), true, 1000, 0, false},
        {"RIFF size 0, chunks after the audio", withSizes(0, 2000, Chunk("LIST", Body("LIST", 9))),
         false, 1000, 0, false},
        {"a chunk cut short", cutList, false, 1000, 0, true},
        {"RF64 sizes of all ones", rf64(~0ULL, ~0ULL), true, 1000, 0, false},
        {"RF64 sizes beyond any file", rf64(~0ULL - 40, ~0ULL - 38), true, 1000, 0, false},
        {"no audio, a chunk after it", WavBytes(empty), false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WavLayout layout = ReadWavLayout(box.MakeFile(QStringLiteral("f.wav"), c.bytes));
        ASSERT_TRUE(layout.isWav);
        EXPECT_EQ(layout.unfinished, c.unfinished);
        EXPECT_EQ(layout.Frames(), c.frames);
        EXPECT_EQ(layout.trailingBytes, c.trailing);
        EXPECT_EQ(layout.walkBroken, c.broken);
        // Mono 16-bit, so the data length is always two bytes per frame, even for unfinished
        // files.
        EXPECT_EQ(layout.dataLength, c.frames * 2);
    }
    // A zero-length data chunk followed by LIST still completes the RIFF chunk, and LIST is
    // carried after the audio.
    const WavLayout noAudio = ReadWavLayout(box.MakeFile(QStringLiteral("e.wav"), WavBytes(empty)));
    EXPECT_TRUE(noAudio.riffComplete);
    EXPECT_EQ(ChunkIds(noAudio), QStringList{QStringLiteral("LIST>")});
}

// A copy just over 4 GiB, written for real; only with room to spare and when asked for
// (QUENLYTE_LARGE_TESTS=1), as it writes 4 GiB.
TEST(FaithfulCopyLarge, ACopyOverFourGigabytesIsRf64WithEveryFrame) {
    if (qEnvironmentVariableIntValue("QUENLYTE_LARGE_TESTS") != 1) {
        GTEST_SKIP() << "set QUENLYTE_LARGE_TESTS=1 to write a copy over 4 GiB";
    }
    test::Sandbox box;
    struct statvfs vfs {};
    ASSERT_EQ(statvfs(QFile::encodeName(box.Root()).constData(), &vfs), 0);
    // 10e9 bytes must be free: the sparse source may take little room, but the copy is written in
    // full, over 4 GiB.
    if (static_cast<double>(vfs.f_bavail) * vfs.f_frsize < 10e9) {
        GTEST_SKIP() << "less than 10 GB free beside the temporary folder";
    }
    // A sparse stereo RF64 source: zeros in both channels are identical channels.
    Made m;
    m.frames = 1;
    m.signal = kSine;
    const WavLayout model = ReadWavLayout(box.MakeFile(QStringLiteral("m.wav"), WavBytes(m)));
    // 2^31 + 1000 frames: the stereo 16-bit source holds frames · 4 bytes (8 GiB + 4000), and its
    // one-channel copy frames · 2 (4 GiB + 2000).
    const qint64 frames = (qint64(4) << 30) / 2 + 1000;  // the copy: 4 GiB and 2000 bytes
    QByteArray head = CopyHead(model, frames, frames * 4, 0);
    ASSERT_TRUE(head.startsWith("RF64"));
    // CopyHead writes a one-channel fmt; the channels (58), bytes per second (64) and block size
    // (68) are patched to describe the stereo source.
    qToLittleEndian<quint16>(2, head.data() + 58);  // the model's header for two channels
    qToLittleEndian<quint32>(44100 * 4, head.data() + 64);
    qToLittleEndian<quint16>(4, head.data() + 68);
    head += DataChunkHead(frames * 4, true);
    const QString source = box.MakeFile(QStringLiteral("big.wav"), head);
    // Resizing fills the audio with zeros; zeros in both channels are identical, so the copy needs
    // no sox.
    ASSERT_TRUE(QFile::resize(source, head.size() + frames * 4));

    const FaithfulPlan plan = PlanFaithfulCopy(source);
    ASSERT_EQ(plan.look.choice, MixChoice::Identical);
    const QString output = box.Path(QStringLiteral("copy.wav"));
    ASSERT_EQ(Copy(plan, output).verdict, Verdict::Reduced);
    const WavLayout copy = ReadWavLayout(output);
    EXPECT_TRUE(copy.rf64);
    // The copy must be RF64 and hold every frame, and libsndfile must read the same count.
    EXPECT_EQ(copy.Frames(), frames);
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(output).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.frames, frames);
    sf_close(file);
    EXPECT_EQ(test::SampleFrames(output), frames);
}

}  // namespace
}  // namespace quenlyte
