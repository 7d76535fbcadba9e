#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "reduce/ChannelLook.h"
#include "reduce/FileReduction.h"
#include "reduce/ProcessRunner.h"
#include "reduce/WavChunks.h"

namespace quenlyte {

// Where the copy's one channel of samples comes from.
enum class CopySamples {
    SourceAudio,    // the source's audio bytes as they stand (already one channel)
    SourceChannel,  // one channel's bytes out of every frame (identical, or one live channel)
    SoxOutput,      // SoX's mix, raw in the source's sample format, added after the copy's
                    // beginning
    SoxWav,         // SoX's mix, written by SoX as the copy itself: a plain PCM source of 16
                    // bits or fewer that carries no chunks gives the same file either way
    FloatMix,       // the plain average, kept in float beyond full scale (SoX would clip it)
};

// How one source becomes its faithful copy: the samples, SoX's part, and what the row says.
// A copy has the source's sample format, bit depth and header family, carries every chunk
// but fmt/fact/data/padding in its place, and is RF64 when it outgrows a WAV header.
struct FaithfulPlan {
    QString source;
    // False: the source is no PCM or float WAV this program walks (not a WAV at all, a
    // compressed format): reduce it as before (PlanReduction / JudgeReduction).
    bool faithful = false;
    WavLayout layout;
    ChannelLook look;
    CopySamples samples = CopySamples::SoxOutput;
    int channel = 0;  // for SourceChannel, counted from 0
    // SoX runs only for SoxOutput; its arguments come from FaithfulSoxArguments.
    bool runSox = false;
    // What was done, for the row's tooltip and the command line's last field; not a warning.
    QString note;
    // What the person should know (channels that cancel, a second block of audio, chunks
    // that could not be read, peaks over full scale, an unfinished recording): the row is a
    // warning when there is any.
    QStringList warnings;
};

// Whether a source with this layout gets a faithful copy: a PCM or float WAV whose audio
// this program walks. Other files are reduced as before (PlanReduction / JudgeReduction).
bool IsFaithfulSource(const WavLayout& layout);

// Walks the source's chunks and looks at its samples once (libsndfile), then decides.
// Starts no process.
FaithfulPlan PlanFaithfulCopy(const QString& source);
// The same for a source whose chunks were walked already (ReadWavLayout).
FaithfulPlan PlanFaithfulCopy(const QString& source, const WavLayout& walked);

// Puts the person's choice of mix in place of the plan's own: "auto" keeps the plan,
// "average" mixes every channel, "left", "right" or a channel's number (from 1) takes that
// channel alone. Returns why the choice cannot be made for this source ("" when it can);
// a source that is not walked, or has one channel, keeps its plan.
QString ChooseMix(FaithfulPlan& plan, const QString& mix);

// How SoX's mix of a source of this layout becomes the copy: written by SoX as the copy
// itself (SoxWav) where that gives the same file as our writer, else raw (SoxOutput).
CopySamples SoxSamples(const WavLayout& layout);

// Readies SoX's run for a plan that runs it, its copy at finalPath: the request's arguments
// (the mix of every channel), and for SoxOutput the copy's beginning, with SoX's standard
// output (the raw mix) added after it.
//   SoxWav (SoX writes the copy itself):
//     --no-glob [--ignore-length] -t wav SRC -t wav -c 1 --no-glob COPY
//   SoxOutput:
//     --no-glob [--ignore-length] -t wav SRC -t raw -e ENC -b BITS -c 1 -   (>> COPY)
// Returns "" or why the copy could not be begun (it is then deleted).
QString PrepareFaithfulSox(const FaithfulPlan& plan, const QString& finalPath, RunRequest& request);

// For SoxOutput: writes the copy's beginning to finalPath (its header with the sizes the
// full mix will have, the carried chunks before the audio, the data chunk's header), so that
// SoX's raw mix goes straight after it and no second pass over the samples is needed.
// Returns "" or why it could not be written (the copy is then deleted).
QString StartFaithfulCopy(const FaithfulPlan& plan, const QString& finalPath);

struct CopyWritten {
    bool ok = false;
    qint64 size = -1;    // the copy's length
    qint64 frames = -1;  // its sample frames
    int writeError = 0;  // errno of a failed write
    QString fault;       // why it failed, when it did not fail for lack of room
    qint64 expectedBytes = -1;
};

// Writes the copy to finalPath: the header, the carried chunks before the audio, the samples
// from the source, the carried chunks after it. For SoxOutput, SoX added its mix after the
// copy's beginning (StartFaithfulCopy): the mix must be every frame, then the end is added.
// A failed copy is left in place for ExplainCopyFailure and must be deleted by the caller.
CopyWritten WriteFaithfulCopy(const FaithfulPlan& plan, const QString& finalPath);

struct FaithfulResult {
    Verdict verdict = Verdict::Failed;
    QString reason;  // for Failed, why; for Warning, the warnings, one a line
    QString note;    // what was done (plan.note)
    qint64 sizeAfter = -1;
};

// After SoX ended (or at once when the plan runs no SoX, with a default outcome): writes the
// copy at finalPath (where SoX wrote, after PrepareFaithfulSox), judges it and says why it
// failed. Deletes the copy when it failed.
FaithfulResult FinishFaithfulCopy(const FaithfulPlan& plan, const RunOutcome& outcome,
                                  const QString& finalPath);

// The copy's header up to its carried chunks: RIFF or RF64 (with ds64), WAVE, fmt for one
// channel in the source's header family, and fact for float. RF64 when the whole copy
// (this header, carriedBytes of carried chunks and the data chunk) exceeds what a RIFF size
// can count.
QByteArray CopyHead(const WavLayout& source, qint64 frames, qint64 audioBytes, qint64 carriedBytes);

// The data chunk's header for audioBytes of audio (0xFFFFFFFF in an RF64 copy).
QByteArray DataChunkHead(qint64 audioBytes, bool rf64);

}  // namespace quenlyte
