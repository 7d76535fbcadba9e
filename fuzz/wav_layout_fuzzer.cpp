// The chunk walker, the facts the reduction plans and judges by, and the failure reasons
// drawn from them, over arbitrary bytes: nothing crashes or runs away, and what they say about
// a file is true of the file's bytes.
#include <QByteArray>
#include <cstdint>

#include "FuzzSupport.h"
#include "reduce/CopyFailure.h"
#include "reduce/FileReduction.h"
#include "reduce/WavChunks.h"

using namespace quenlyte;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::ScratchPath("source.wav");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    fuzz::WriteFile(path, bytes);

    const WavLayout layout = ReadWavLayout(path);
    const qint64 length = bytes.size();
    FUZZ_CHECK(layout.fileLength == length);
    if (!layout.isWav) {
        FUZZ_CHECK(layout.carried.empty() || !layout.headerFault.isEmpty());
    } else {
        FUZZ_CHECK(layout.headerFault.isEmpty() && layout.looksLike.isEmpty());
        FUZZ_CHECK(layout.channels >= 1 && layout.channels <= 1024);
        FUZZ_CHECK(layout.rate != 0 && layout.blockAlign > 0);
        FUZZ_CHECK(layout.dataOffset >= 20 && layout.dataOffset <= length);
        FUZZ_CHECK(layout.dataAvailable == length - layout.dataOffset);
        FUZZ_CHECK(layout.dataLength >= 0 && layout.dataLength <= layout.dataAvailable);
        FUZZ_CHECK(layout.dataDeclared >= 0);
        FUZZ_CHECK(layout.trailingBytes >= 0 && layout.trailingBytes <= length);
        FUZZ_CHECK(!layout.riffComplete || layout.riffEnd <= length);
        FUZZ_CHECK(!(layout.unfinished && layout.truncated));
        if (layout.FramesCountable()) {
            FUZZ_CHECK(layout.Frames() >= 0 && layout.Frames() * layout.blockAlign <= length);
        }
    }

    // Every carried chunk lies whole inside the file, in order, apart from the others and from
    // the audio, and reads back as those bytes.
    qint64 end = 12;
    for (const CarriedChunk& chunk : layout.carried) {
        FUZZ_CHECK(chunk.id.size() == 4);
        for (char c : chunk.id) FUZZ_CHECK(c >= 0x20 && c <= 0x7E);
        FUZZ_CHECK(chunk.id != "fmt " && chunk.id != "data" && chunk.id != "fact" &&
                   chunk.id != "ds64");
        FUZZ_CHECK(chunk.size >= 0 && chunk.offset >= end + 8);
        FUZZ_CHECK(chunk.offset + chunk.size <= length);
        if (layout.isWav && !chunk.afterAudio)
            FUZZ_CHECK(chunk.offset + chunk.size <= layout.dataOffset - 8);
        if (layout.isWav && chunk.afterAudio) {
            FUZZ_CHECK(chunk.offset - 8 >= layout.dataOffset + layout.dataLength);
        }
        FUZZ_CHECK(ReadChunkBody(path, chunk) == bytes.mid(chunk.offset, chunk.size));
        end = chunk.offset + chunk.size;
    }

    // A header that agrees with the file's length ends the RIFF chunk at the file's end.
    if (layout.AgreesWithLength()) {
        FUZZ_CHECK(layout.dataOffset + layout.dataLength <= layout.riffEnd + 1);
        FUZZ_CHECK(layout.riffEnd == length);
    }
    // The plain reduction's plan reads an unfinished recording to its end.
    static const QString copy = fuzz::ScratchPath("copy.wav");
    const FilePlan plan = PlanReduction(path, copy);
    FUZZ_CHECK(plan.refusal.isEmpty());
    FUZZ_CHECK(plan.rescue == layout.Unfinished());
    FUZZ_CHECK(plan.arguments.contains(QStringLiteral("--ignore-length")) == plan.rescue);

    // A failed copy of it always has a reason, and one that names the header's fault.
    CopyFailureFacts failure;
    failure.source = path;
    failure.target = copy;
    const QString reason = ExplainCopyFailure(failure);
    FUZZ_CHECK(!reason.isEmpty());
    if (!layout.headerFault.isEmpty()) FUZZ_CHECK(reason == layout.headerFault);
    return 0;
}
