#include "CopyCheck.h"

#include <QFile>

#include "FuzzSupport.h"
#include "reduce/WavChunks.h"

namespace quenlyte::fuzz {

namespace {

// What the copy's samples must be: the source's audio, one channel of it, or the stand-in
// for SoX's mix as it was written.
QByteArray ExpectedAudio(const FaithfulPlan& plan, const QByteArray& source,
                         const QByteArray& soxOutput) {
    const WavLayout& layout = plan.layout;
    const qint64 frames = layout.Frames();
    const int bytes = layout.BytesPerSample();
    const QByteArray audio = source.mid(layout.dataOffset, frames * layout.blockAlign);
    switch (plan.samples) {
        case CopySamples::SourceAudio:
            return audio;
        case CopySamples::SourceChannel: {
            QByteArray channel;
            for (qint64 f = 0; f < frames; ++f) {
                channel += audio.mid(f * layout.blockAlign + plan.channel * bytes, bytes);
            }
            return channel;
        }
        case CopySamples::SoxOutput:
            return soxOutput;
        case CopySamples::SoxWav:
        case CopySamples::FloatMix:
            break;
    }
    return QByteArray();
}

}  // namespace

FaithfulPlan CopyAndCheck(const QString& source) {
    static const QString copy = ScratchPath("copy.wav");
    FaithfulPlan plan = PlanFaithfulCopy(source);
    if (!plan.faithful) return plan;
    // Where SoX writes a plain copy itself, our writer makes the same file from SoX's raw mix:
    // that is what is checked here.
    if (plan.samples == CopySamples::SoxWav) plan.samples = CopySamples::SoxOutput;
    const WavLayout& layout = plan.layout;
    FUZZ_CHECK(layout.isWav && layout.FramesCountable());
    const int bytes = layout.BytesPerSample();
    FUZZ_CHECK(bytes >= 1 && bytes <= 8 && layout.blockAlign == bytes * layout.channels);
    FUZZ_CHECK(plan.runSox == (plan.samples == CopySamples::SoxOutput));
    FUZZ_CHECK(plan.samples != CopySamples::SourceChannel ||
               (plan.channel >= 0 && plan.channel < layout.channels));

    QByteArray mix;
    if (plan.runSox) {
        // SoX's mix goes straight after the copy's beginning.
        mix.resize(layout.Frames() * bytes);
        for (int i = 0; i < mix.size(); ++i) mix[i] = static_cast<char>(i * 7 + 1);
        FUZZ_CHECK(StartFaithfulCopy(plan, copy).isEmpty());
        QFile out(copy);
        FUZZ_CHECK(out.open(QIODevice::Append) && out.write(mix) == mix.size());
    }
    const CopyWritten written = WriteFaithfulCopy(plan, copy);
    // Samples taken from the source's own bytes or from SoX's full output are always there:
    // only the float mix reads through libsndfile, which may read less.
    if (plan.samples != CopySamples::FloatMix) FUZZ_CHECK(written.ok);
    if (!written.ok) {
        FUZZ_CHECK(!written.fault.isEmpty());
        return plan;
    }

    const QByteArray sourceBytes = ReadFile(source);
    const QByteArray copyBytes = ReadFile(copy);
    FUZZ_CHECK(written.size == copyBytes.size() && written.expectedBytes == written.size);
    FUZZ_CHECK(written.frames == layout.Frames());

    const WavLayout back = ReadWavLayout(copy);
    FUZZ_CHECK(back.isWav && !back.rf64);
    FUZZ_CHECK(back.riffComplete && back.trailingBytes == 0);
    FUZZ_CHECK(!back.unfinished && !back.truncated && !back.walkBroken && !back.secondData);
    FUZZ_CHECK(back.channels == 1 && back.rate == layout.rate);
    // A whole extensible header stays extensible; anything else is plain.
    FUZZ_CHECK(back.formatTag == layout.formatTag);
    FUZZ_CHECK(back.extensible == (layout.extensible && layout.fmtBody.size() >= 40));
    FUZZ_CHECK(back.bitsPerSample == layout.bitsPerSample && back.blockAlign == bytes);
    FUZZ_CHECK(back.Frames() == written.frames);

    FUZZ_CHECK(back.carried.size() == layout.carried.size());
    for (size_t i = 0; i < layout.carried.size() && i < back.carried.size(); ++i) {
        const CarriedChunk& from = layout.carried[i];
        const CarriedChunk& into = back.carried[i];
        FUZZ_CHECK(into.id == from.id && into.afterAudio == from.afterAudio);
        FUZZ_CHECK(copyBytes.mid(into.offset, into.size) ==
                   sourceBytes.mid(from.offset, from.size));
    }
    const QByteArray audio = copyBytes.mid(back.dataOffset, back.dataLength);
    if (plan.samples != CopySamples::FloatMix) {
        FUZZ_CHECK(audio == ExpectedAudio(plan, sourceBytes, mix));
    }
    return plan;
}

}  // namespace quenlyte::fuzz
