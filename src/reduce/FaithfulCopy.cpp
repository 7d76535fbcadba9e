#include "reduce/FaithfulCopy.h"

#include <sndfile.h>
#ifdef __linux__
#include <unistd.h>
#endif

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Paths.h"
#include "reduce/CopyFailure.h"

namespace quenlyte {

namespace {

constexpr int kPcm = 1;
constexpr int kFloat = 3;
constexpr quint32 kSpeakerFrontCenter = 0x4;
// The largest RIFF size a plain header holds: all ones means "unknown" to many readers.
constexpr qint64 kMaxRiffSize = 0xFFFFFFFELL;
constexpr qint64 kCopyBlock = 1 << 20;

void PutLe16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void PutLe32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
void AppendLe32(QByteArray& b, quint32 v) {
    char bytes[4];
    qToLittleEndian(v, bytes);
    b.append(bytes, 4);
}
void AppendLe64(QByteArray& b, qint64 v) {
    char bytes[8];
    qToLittleEndian(static_cast<quint64>(v), bytes);
    b.append(bytes, 8);
}

// The fmt chunk's body for one channel, in the source's header family: a plain header stays
// plain (with its cbSize when it had one), an extensible one stays extensible.
QByteArray MonoFormat(const WavLayout& source) {
    const int bytes = source.BytesPerSample();
    QByteArray fmt;
    if (source.extensible && source.fmtBody.size() >= 40) {
        fmt = source.fmtBody.left(40);
        PutLe32(fmt, 20, kSpeakerFrontCenter);
    } else {
        fmt = source.fmtBody.left(source.fmtBody.size() >= 18 ? 18 : 16);
        if (fmt.size() == 18) PutLe16(fmt, 16, 0);
        // An extensible header too short to be one names its format plainly.
        PutLe16(fmt, 0, static_cast<quint16>(source.formatTag));
    }
    PutLe16(fmt, 2, 1);
    PutLe32(fmt, 8, static_cast<quint32>(source.rate) * static_cast<quint32>(bytes));
    PutLe16(fmt, 12, static_cast<quint16>(bytes));
    return fmt;
}

qint64 ChunkBytes(const CarriedChunk& chunk) { return 8 + chunk.size + (chunk.size & 1); }

// Copies length bytes from `from` at offset to `to`; false on a short read or write.
bool CopyRange(QFile& from, qint64 offset, qint64 length, QFile& to) {
#ifdef Q_OS_LINUX
    // The kernel copies between the files without passing the bytes through this program;
    // where it cannot (another kind of file system), the loop below does.
    if (length > 0 && to.flush()) {
        loff_t in = offset;
        const qint64 start = to.pos();
        qint64 left = length;
        while (left > 0) {
            const ssize_t n = ::copy_file_range(from.handle(), &in, to.handle(), nullptr,
                                                static_cast<size_t>(left), 0);
            if (n <= 0) break;
            left -= n;
        }
        if (left < length) {
            // Whatever was copied stays; the file's own position follows the kernel's.
            if (!to.seek(start + (length - left))) return false;
            if (left == 0) return true;
            offset += length - left;
            length = left;
        }
    }
#endif
    if (!from.seek(offset)) return false;
    std::vector<char> buffer(static_cast<size_t>(std::min(length, kCopyBlock)) + 1);
    while (length > 0) {
        const qint64 want = std::min<qint64>(length, static_cast<qint64>(buffer.size()));
        const qint64 got = from.read(buffer.data(), want);
        if (got != want) return false;
        if (to.write(buffer.data(), got) != got) return false;
        length -= got;
    }
    return true;
}

bool WriteChunk(QFile& source, const CarriedChunk& chunk, QFile& to) {
    QByteArray head = chunk.id;
    AppendLe32(head, static_cast<quint32>(chunk.size));
    if (to.write(head) != head.size() || !CopyRange(source, chunk.offset, chunk.size, to)) {
        return false;
    }
    return (chunk.size & 1) == 0 || to.write("\0", 1) == 1;
}

// One channel's bytes out of every frame.
bool WriteChannel(QFile& source, const WavLayout& layout, int channel, qint64 frames, QFile& to) {
    const int frame = layout.blockAlign;
    const int bytes = layout.BytesPerSample();
    // Blocks of about kCopyBlock bytes, no larger than the audio.
    const qint64 blockFrames = std::max<qint64>(1, std::min(frames, kCopyBlock / frame));
    std::vector<char> in(static_cast<size_t>(blockFrames * frame));
    std::vector<char> out(static_cast<size_t>(blockFrames * bytes));
    if (!source.seek(layout.dataOffset)) return false;
    while (frames > 0) {
        const qint64 n = std::min(frames, blockFrames);
        if (source.read(in.data(), n * frame) != n * frame) return false;
        const char* from = in.data() + static_cast<qint64>(channel) * bytes;
        char* into = out.data();
        for (qint64 f = 0; f < n; ++f, from += frame, into += bytes) std::memcpy(into, from, bytes);
        if (to.write(out.data(), n * bytes) != n * bytes) return false;
        frames -= n;
    }
    return true;
}

// The plain average of every channel, in float or double as the source holds them, unclipped.
bool WriteFloatMix(const FaithfulPlan& plan, qint64 frames, QFile& to) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(plan.source).constData(), SFM_READ, &info);
    if (file == nullptr) return false;
    const int n = info.channels;
    const bool wide = plan.layout.BytesPerSample() == 8;
    constexpr sf_count_t kFrames = 8192;
    std::vector<double> in(static_cast<size_t>(kFrames) * n);
    QByteArray out;
    bool ok = true;
    while (ok && frames > 0) {
        const sf_count_t got = sf_readf_double(file, in.data(), std::min<qint64>(kFrames, frames));
        if (got <= 0) {
            ok = false;
            break;
        }
        out.resize(got * (wide ? 8 : 4));
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0;
            for (int c = 0; c < n; ++c) sum += in[f * n + c];
            const double mix = sum / n;
            if (wide) {
                qToLittleEndian(mix, out.data() + f * 8);
            } else {
                qToLittleEndian(static_cast<float>(mix), out.data() + f * 4);
            }
        }
        ok = to.write(out) == out.size();
        frames -= got;
    }
    sf_close(file);
    return ok;
}

QString SoxEncoding(const WavLayout& layout) {
    if (layout.formatTag == kFloat) return QStringLiteral("floating-point");
    return layout.BytesPerSample() == 1 ? QStringLiteral("unsigned-integer")
                                        : QStringLiteral("signed-integer");
}

}  // namespace

QByteArray CopyHead(const WavLayout& source, qint64 frames, qint64 audioBytes,
                    qint64 carriedBytes) {
    const QByteArray fmt = MonoFormat(source);
    const bool fact = source.formatTag != kPcm;
    // Everything after "RIFF" and its size, as a plain header would count it.
    const qint64 riffBody =
        4 + 8 + fmt.size() + (fact ? 12 : 0) + carriedBytes + 8 + audioBytes + (audioBytes & 1);
    const bool rf64 = riffBody > kMaxRiffSize;
    QByteArray head;
    if (rf64) {
        head = QByteArray("RF64\xff\xff\xff\xffWAVEds64", 16);
        AppendLe32(head, 28);
        AppendLe64(head, riffBody + 36);  // the ds64 chunk is part of the RIFF body
        AppendLe64(head, audioBytes);
        AppendLe64(head, frames);
        AppendLe32(head, 0);  // no table of other chunk sizes
    } else {
        head = QByteArray("RIFF", 4);
        AppendLe32(head, static_cast<quint32>(riffBody));
        head.append("WAVE", 4);
    }
    head.append("fmt ", 4);
    AppendLe32(head, static_cast<quint32>(fmt.size()));
    head.append(fmt);
    if (fact) {
        head.append("fact", 4);
        AppendLe32(head, 4);
        AppendLe32(head, frames >= 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<quint32>(frames));
    }
    return head;
}

QByteArray DataChunkHead(qint64 audioBytes, bool rf64) {
    QByteArray head("data", 4);
    AppendLe32(head, rf64 ? 0xFFFFFFFFu : static_cast<quint32>(audioBytes));
    return head;
}

bool IsFaithfulSource(const WavLayout& layout) {
    return layout.isWav && layout.FramesCountable() && layout.channels > 0 &&
           layout.blockAlign % layout.channels == 0 && layout.BytesPerSample() <= 8;
}

FaithfulPlan PlanFaithfulCopy(const QString& source) {
    return PlanFaithfulCopy(source, ReadWavLayout(source));
}

FaithfulPlan PlanFaithfulCopy(const QString& source, const WavLayout& walked) {
    FaithfulPlan plan;
    plan.source = source;
    plan.layout = walked;
    const WavLayout& layout = plan.layout;
    if (!IsFaithfulSource(layout)) return plan;  // as before: SoX tries, and says why it cannot
    plan.faithful = true;
    const qint64 frames = layout.Frames();
    if (layout.channels == 1) {
        // Only a float source needs its samples read: for peaks over full scale.
        if (layout.formatTag == kFloat) plan.look = LookAtChannels(source, frames);
        plan.look.choice = MixChoice::Mono;
        plan.look.channels = 1;
    } else {
        plan.look = LookAtChannels(source, frames);
    }

    switch (plan.look.choice) {
        case MixChoice::Mono:
            plan.samples = CopySamples::SourceAudio;
            break;
        case MixChoice::Identical:
            plan.samples = CopySamples::SourceChannel;
            plan.channel = 0;
            break;
        case MixChoice::OneLive:
            plan.samples = CopySamples::SourceChannel;
            plan.channel = plan.look.liveChannel;
            break;
        case MixChoice::Cancel:
        case MixChoice::Mix:
        case MixChoice::AsToday:
            plan.samples = plan.look.overFullScale ? CopySamples::FloatMix : SoxSamples(layout);
            break;
    }
    plan.runSox = plan.samples == CopySamples::SoxOutput || plan.samples == CopySamples::SoxWav;
    if (plan.look.choice == MixChoice::Cancel) {
        plan.warnings.append(MixNote(plan.look));
    } else {
        plan.note = MixNote(plan.look);
    }

    if (layout.unfinished) plan.warnings.append(kRescued);
    // SoX says so in its own words when it reads the file.
    if (layout.truncated && !plan.runSox) {
        plan.warnings.append(QStringLiteral(
            "the file ends before the audio its header counts: the copy holds what it has"));
    }
    if (layout.secondData) {
        plan.warnings.append(
            QStringLiteral("the file holds a second block of audio that was not read"));
    }
    if (layout.walkBroken) {
        plan.warnings.append(QStringLiteral(
            "the file's chunks could not be read to its end: the copy keeps what could be read"));
    }
    if (plan.look.overFullScale) {
        plan.warnings.append(
            QStringLiteral("the recording has peaks over full scale (+%1 dB): the copy keeps them")
                .arg(20.0 * std::log10(plan.look.overPeak), 0, 'f', 1));
    }
    return plan;
}

QString ChooseMix(FaithfulPlan& plan, const QString& mix) {
    if (mix.isEmpty() || mix == QLatin1String("auto") || !plan.faithful || plan.layout.channels < 2)
        return QString();
    // A warning about cancelling channels belongs to the mix the program chose.
    plan.warnings.removeAll(MixNote(plan.look));
    if (mix == QLatin1String("average")) {
        plan.samples = plan.look.overFullScale ? CopySamples::FloatMix : SoxSamples(plan.layout);
        plan.note = QStringLiteral("the copy is the mix of every channel, as asked");
    } else {
        int channel = 0;
        if (mix == QLatin1String("left")) {
            channel = 1;
        } else if (mix == QLatin1String("right")) {
            channel = 2;
        } else {
            channel = mix.toInt();
        }
        if (channel < 1 || channel > plan.layout.channels) {
            return QStringLiteral("the file has no channel %1 (it has %2)")
                .arg(mix)
                .arg(plan.layout.channels);
        }
        plan.samples = CopySamples::SourceChannel;
        plan.channel = channel - 1;
        plan.note = QStringLiteral("the copy is channel %1, as asked").arg(channel);
    }
    plan.runSox = plan.samples == CopySamples::SoxOutput || plan.samples == CopySamples::SoxWav;
    return QString();
}

CopySamples SoxSamples(const WavLayout& layout) {
    const bool plain = layout.formatTag == kPcm && !layout.extensible &&
                       layout.bitsPerSample <= 16 && layout.carried.empty() && !layout.unfinished &&
                       !layout.secondData && !layout.walkBroken;
    return plain ? CopySamples::SoxWav : CopySamples::SoxOutput;
}

namespace {

// SoX's arguments for a plan that runs it, its copy at finalPath: the mix of every channel
// as the copy itself (SoxWav), or as raw samples in the source's format to standard output
// (SoxOutput). "-t wav" reads a WAV whatever its name ends with (.bwf); "--ignore-length"
// reads an unfinished recording to its end.
QStringList FaithfulSoxArguments(const FaithfulPlan& plan, const QString& finalPath) {
    QStringList arguments{QStringLiteral("--no-glob")};
    if (plan.layout.unfinished) arguments.append(QStringLiteral("--ignore-length"));
    if (plan.samples == CopySamples::SoxWav) {
        arguments << QStringLiteral("-t") << QStringLiteral("wav") << plan.source
                  << QStringLiteral("-t") << QStringLiteral("wav") << QStringLiteral("-c")
                  << QStringLiteral("1") << QStringLiteral("--no-glob") << finalPath;
        return arguments;
    }
    arguments << QStringLiteral("-t") << QStringLiteral("wav") << plan.source
              << QStringLiteral("-t") << QStringLiteral("raw") << QStringLiteral("-e")
              << SoxEncoding(plan.layout) << QStringLiteral("-b")
              << QString::number(plan.layout.BytesPerSample() * 8) << QStringLiteral("-c")
              << QStringLiteral("1") << QStringLiteral("-");
    return arguments;
}

// The copy's shape: its header, the audio's length and where everything goes.
struct CopyShape {
    qint64 frames = 0;
    qint64 audioBytes = 0;
    QByteArray head;
    bool rf64 = false;
    qint64 audioStart = 0;  // where the samples begin: after the head, the chunks before
                            // the audio and the data chunk's own header
    qint64 expectedBytes = 0;
};

CopyShape ShapeOf(const WavLayout& layout) {
    CopyShape shape;
    shape.frames = layout.Frames();
    shape.audioBytes = shape.frames * layout.BytesPerSample();
    qint64 before = 0;
    qint64 after = 0;
    for (const CarriedChunk& chunk : layout.carried)
        (chunk.afterAudio ? after : before) += ChunkBytes(chunk);
    shape.head = CopyHead(layout, shape.frames, shape.audioBytes, before + after);
    shape.rf64 = shape.head.startsWith("RF64");
    shape.audioStart = shape.head.size() + before + 8;
    shape.expectedBytes = shape.audioStart + shape.audioBytes + (shape.audioBytes & 1) + after;
    return shape;
}

// Opens the source, and the copy to write from its start (truncate) or at its end (append).
bool OpenCopy(const FaithfulPlan& plan, const QString& finalPath, QIODevice::OpenMode mode,
              QFile& source, QFile& out, CopyWritten& written) {
    source.setFileName(plan.source);
    out.setFileName(finalPath);
    if (!source.open(QIODevice::ReadOnly)) {
        written.fault = QStringLiteral("the source cannot be read: %1").arg(source.errorString());
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | mode)) {
        written.writeError = errno;
        written.fault = QStringLiteral("the copy cannot be made: %1").arg(out.errorString());
        return false;
    }
    return true;
}

// The copy's beginning: its header, the carried chunks before the audio, the data chunk's
// header.
bool WriteCopyStart(const WavLayout& layout, const CopyShape& shape, QFile& source, QFile& out) {
    bool ok = out.write(shape.head) == shape.head.size();
    for (const CarriedChunk& chunk : layout.carried) {
        if (ok && !chunk.afterAudio) ok = WriteChunk(source, chunk, out);
    }
    return ok && out.write(DataChunkHead(shape.audioBytes, shape.rf64)) == 8;
}

// The copy's end (the pad byte of odd audio, the carried chunks after it), then the check
// that the copy has its full length.
CopyWritten WriteCopyEnd(const WavLayout& layout, const CopyShape& shape, bool ok, QFile& source,
                         QFile& out) {
    CopyWritten written;
    written.expectedBytes = shape.expectedBytes;
    if (ok && (shape.audioBytes & 1)) ok = out.write("\0", 1) == 1;
    for (const CarriedChunk& chunk : layout.carried) {
        if (ok && chunk.afterAudio) ok = WriteChunk(source, chunk, out);
    }
    const int error = errno;
    ok = out.flush() && ok;
    out.close();
    if (!ok || QFile(out.fileName()).size() != written.expectedBytes) {
        written.writeError = out.error() == QFileDevice::NoError ? 0 : error;
        written.fault =
            out.error() == QFileDevice::NoError
                ? QStringLiteral("the source could not be read to the end of its audio")
                : QStringLiteral("the copy could not be written: %1").arg(out.errorString());
        return written;
    }
    written.ok = true;
    written.size = written.expectedBytes;
    written.frames = shape.frames;
    return written;
}

// Why a copy of ours could not be written, in the words ExplainCopyFailure finds (a full
// disk while the partial copy is still there), or the writer's own.
QString WhyNotWritten(const FaithfulPlan& plan, const QString& finalPath,
                      const CopyWritten& written) {
    CopyFailureFacts failure;
    failure.source = plan.source;
    failure.target = finalPath;
    failure.writeError = written.writeError;
    failure.expectedBytes = written.expectedBytes;
    const QString reason = ExplainCopyFailure(failure);
    if (reason.startsWith(QLatin1String("the copy is incomplete")) && !written.fault.isEmpty())
        return written.fault;
    return reason;
}

}  // namespace

QString StartFaithfulCopy(const FaithfulPlan& plan, const QString& finalPath) {
    const CopyShape shape = ShapeOf(plan.layout);
    QFile source;
    QFile out;
    CopyWritten written;
    written.expectedBytes = shape.expectedBytes;
    if (OpenCopy(plan, finalPath, QIODevice::Truncate, source, out, written)) {
        if (WriteCopyStart(plan.layout, shape, source, out) && out.flush()) return QString();
        written.writeError = errno;
        written.fault = QStringLiteral("the copy could not be written: %1").arg(out.errorString());
    }
    const QString reason = WhyNotWritten(plan, finalPath, written);
    DeleteTempFile(finalPath);
    return reason;
}

QString PrepareFaithfulSox(const FaithfulPlan& plan, const QString& finalPath,
                           RunRequest& request) {
    request.arguments = FaithfulSoxArguments(plan, finalPath);
    if (plan.samples != CopySamples::SoxOutput) return QString();
    request.outputFile = finalPath;
    return StartFaithfulCopy(plan, finalPath);
}

CopyWritten WriteFaithfulCopy(const FaithfulPlan& plan, const QString& finalPath) {
    const WavLayout& layout = plan.layout;
    const CopyShape shape = ShapeOf(layout);
    QFile source;
    QFile out;
    CopyWritten written;
    written.expectedBytes = shape.expectedBytes;
    if (plan.samples == CopySamples::SoxOutput) {
        // SoX added its mix after the copy's beginning: it must be every frame, no more.
        const qint64 mixed = QFile(finalPath).size() - shape.audioStart;
        if (mixed != shape.audioBytes) {
            written.fault = mixed < 0 ? QStringLiteral("the copy's beginning is missing")
                                      : QStringLiteral(
                                            "the copy is incomplete: SoX wrote %1 of %2 sample "
                                            "frames")
                                            .arg(mixed / layout.BytesPerSample())
                                            .arg(shape.frames);
            return written;
        }
        if (!OpenCopy(plan, finalPath, QIODevice::Append, source, out, written)) return written;
        return WriteCopyEnd(layout, shape, true, source, out);
    }
    if (!OpenCopy(plan, finalPath, QIODevice::Truncate, source, out, written)) return written;
    bool ok = WriteCopyStart(layout, shape, source, out);
    if (ok) {
        switch (plan.samples) {
            case CopySamples::SourceAudio:
                ok = CopyRange(source, layout.dataOffset, shape.audioBytes, out);
                break;
            case CopySamples::SourceChannel:
                ok = WriteChannel(source, layout, plan.channel, shape.frames, out);
                break;
            case CopySamples::FloatMix:
                ok = WriteFloatMix(plan, shape.frames, out);
                break;
            case CopySamples::SoxOutput:
            case CopySamples::SoxWav:
                ok = false;  // SoX writes these samples itself; there is nothing to write here
                break;
        }
    }
    return WriteCopyEnd(layout, shape, ok, source, out);
}

FaithfulResult FinishFaithfulCopy(const FaithfulPlan& plan, const RunOutcome& outcome,
                                  const QString& finalPath) {
    FaithfulResult result;
    result.note = plan.note;
    CopyFailureFacts failure;
    failure.source = plan.source;
    failure.target = finalPath;
    if (plan.runSox && !outcome.Succeeded()) {
        failure.soxError = ForPerson(outcome.errorLine, finalPath);
        result.reason = ExplainCopyFailure(failure);
    } else if (plan.samples == CopySamples::SoxWav) {
        // SoX wrote the copy itself: it must be one channel of the source's rate, format and
        // length, with a header that agrees with it.
        const WavLayout copy = ReadWavLayout(finalPath);
        const WavLayout& source = plan.layout;
        const qint64 frames = copy.isWav ? copy.Frames() : -1;
        if (copy.isWav && copy.channels == 1 && copy.rate == source.rate &&
            copy.formatTag == source.formatTag && copy.bitsPerSample == source.bitsPerSample &&
            frames == source.Frames() && !copy.unfinished && !copy.truncated) {
            QStringList warnings = plan.warnings;
            for (const QString& line : outcome.warnings) warnings.append(ForPerson(line, finalPath));
            result.verdict = warnings.isEmpty() ? Verdict::Reduced : Verdict::Warning;
            result.reason = warnings.join(QLatin1Char('\n'));
            result.sizeAfter = copy.fileLength;
            return result;
        }
        failure.expectedBytes = -1;
        result.reason = ExplainCopyFailure(failure);
        if (result.reason.startsWith(QLatin1String("the copy is incomplete")) && frames >= 0) {
            result.reason =
                QStringLiteral("the copy is incomplete: SoX wrote %1 of %2 sample frames")
                    .arg(frames)
                    .arg(source.Frames());
        }
    } else {
        const CopyWritten written = WriteFaithfulCopy(plan, finalPath);
        if (written.ok) {
            QStringList warnings = plan.warnings;
            if (plan.runSox) {
                for (const QString& line : outcome.warnings) {
                    // Reading past the header's count is what the rescue asked SoX to do.
                    if (plan.layout.unfinished && line.contains(QLatin1String("overriding size"))) {
                        continue;
                    }
                    warnings.append(ForPerson(line, finalPath));
                }
            }
            result.verdict = warnings.isEmpty() ? Verdict::Reduced : Verdict::Warning;
            result.reason = warnings.join(QLatin1Char('\n'));
            result.sizeAfter = written.size;
        } else {
            result.reason = WhyNotWritten(plan, finalPath, written);
        }
    }
    if (result.verdict == Verdict::Failed) DeleteTempFile(finalPath);
    return result;
}

}  // namespace quenlyte
