#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace quenlyte {

// How the one channel of a copy is made from the source's channels.
enum class MixChoice {
    AsToday,    // libsndfile could not read the samples: SoX's mix, as always
    Mono,       // already one channel: the source's audio as it stands
    Identical,  // every frame equal across channels: one channel is the exact copy
    OneLive,    // the others silent or nearly: the live channel at its own level
    Cancel,     // the mix is far quieter than the channels: the mix, with a warning
    Mix,        // the mix of every channel
};

// What one pass over the source's samples found. Thresholds: a channel is "nearly silent"
// below -70 dBFS peak with the live one at least 40 dB louder; channels "cancel" when the
// mix's RMS is at least 20 dB below the loudest channel's RMS and that channel is above
// -60 dBFS RMS.
struct ChannelLook {
    MixChoice choice = MixChoice::AsToday;
    int channels = 0;
    qint64 frames = 0;
    int liveChannel = -1;      // for OneLive, counted from 0
    std::vector<double> peak;  // per channel, full scale 1.0
    std::vector<double> rms;   // per channel
    double mixRms = 0;         // of the plain average of the channels
    // For Cancel: how much quieter the mix is than the loudest channel, in dB (infinite for
    // a mix that is exactly silent).
    double cancelDb = 0;
    bool isFloat = false;
    // Float samples beyond full scale (|x| > 1): a copy in float keeps them.
    bool overFullScale = false;
    double overPeak = 0;  // the largest |x| when overFullScale
};

// Reads the samples of the file at path once, in blocks (memory stays flat whatever the
// length), through libsndfile, and decides the mix. AsToday when libsndfile cannot open it
// or reads a different number of frames than expectedFrames (when that is not -1).
ChannelLook LookAtChannels(const QString& path, qint64 expectedFrames = -1);

// The row's note for the choice ("the channels were identical: nothing was lost"); empty
// for a plain mix.
QString MixNote(const ChannelLook& look);

}  // namespace quenlyte
