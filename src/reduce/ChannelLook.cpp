/*
 * Reads a sound file once through libsndfile and measures, per channel, the peak and RMS level as
 * fractions of full scale, plus the RMS of the mono mix (the mean of the channels). Decide then
 * picks how a one-channel copy relates to the recording. The read path depends on the format:
 * floats as doubles through the generic scan, two channels of 16 bits or fewer as shorts summed
 * exactly by SumStereoShorts, other two-channel integer files through scanStereo, and the rest as
 * 32-bit ints through scan. MixNote turns the choice into a sentence for a person.
 */
#include "reduce/ChannelLook.h"

#include <sndfile.h>

#include <QFile>
#include <QStringList>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quenlyte {

namespace {

// Thresholds are amplitude ratios, where dB = 20·log10(ratio): a ratio of 100 is 40 dB and 0.1 is
// -20 dB.
constexpr double kNearlySilentPeak = 3.1622776601683794e-4;  // -70 dBFS
constexpr double kLiveOverOthers = 100.0;                    // 40 dB
constexpr double kCancelRatio = 0.1;                         // 20 dB
constexpr double kCancelFloorRms = 1e-3;                     // -60 dBFS
// Frames per libsndfile read; each buffer holds kBlockFrames times the channel count samples.
constexpr sf_count_t kBlockFrames = 8192;

// A ratio of 0 would give minus infinity, so Decide calls this only when mixRms is above zero.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

bool IsFloatFormat(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// Samples that 16 bits hold exactly.
bool IsShortFormat(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_S8 ||
           subtype == SF_FORMAT_PCM_U8;
}

// Takes the first choice that applies: one channel is Mono, bit-identical channels are Identical,
// one loud channel with every other one nearly silent is OneLive, a mix far quieter than the
// loudest channel is Cancel, and anything else is Mix.
void Decide(ChannelLook& look, bool identical) {
    const int n = look.channels;
    if (n == 1) {
        look.choice = MixChoice::Mono;
        return;
    }
    if (identical) {
        look.choice = MixChoice::Identical;
        return;
    }
    int live = 0;
    // The live channel is the one with the highest peak; a tie keeps the lower index.
    for (int c = 1; c < n; ++c) {
        if (look.peak[c] > look.peak[live]) live = c;
    }
    // Example: peaks 0.5 and 0.0002 give OneLive, since 0.0002 is below 3.16e-4 and 0.5 is at
    // least 100 × 0.0002 = 0.02; a second channel at 0.001 fails the first test and falls through.
    bool othersQuiet = true;
    for (int c = 0; c < n && othersQuiet; ++c) {
        // A channel whose peak is exactly zero counts as quiet without either test.
        if (c == live || look.peak[c] == 0) continue;
        othersQuiet =
            look.peak[c] < kNearlySilentPeak && look.peak[live] >= kLiveOverOthers * look.peak[c];
    }
    if (othersQuiet) {
        look.choice = MixChoice::OneLive;
        look.liveChannel = live;
        return;
    }
    double loudest = 0;
    for (double r : look.rms) loudest = std::max(loudest, r);
    // Example: a loudest channel at RMS 0.2 with a mix at 0.01 gives Cancel and cancelDb =
    // 20·log10(20) ≈ 26; a mix of exactly zero gives infinity, which MixNote words as a silent
    // copy.
    if (loudest > kCancelFloorRms && look.mixRms <= kCancelRatio * loudest) {
        look.choice = MixChoice::Cancel;
        look.cancelDb =
            look.mixRms > 0 ? Db(loudest / look.mixRms) : std::numeric_limits<double>::infinity();
        return;
    }
    look.choice = MixChoice::Mix;
}

// The sums of a block of two-channel 16-bit frames, exact.
struct StereoSums {
    qint64 squares[2] = {0, 0};
    qint64 mixSquares = 0;  // of left + right
    int peaks[2] = {0, 0};  // the largest magnitude
    bool differ = false;    // a frame whose channels differ
};

// Everything is summed in exact 64-bit integers: the SIMD loop handles whole groups of four frames
// and the scalar loop the remaining zero to three (or every frame without SSE2), both adding into
// the same totals. The mix energy is not summed per frame but rebuilt from the cross sum at the
// end.
StereoSums SumStereoShorts(const short* frame, qint64 frames) {
    StereoSums sums;
    qint64 cross = 0;  // of left * right: (l + r)^2 = l^2 + r^2 + 2 l r
    qint64 f = 0;
#if defined(__SSE2__) || defined(_M_X64)
    // Four frames at a time: each 32-bit lane holds one frame. Products of 16-bit samples
    // fit 32 bits; they are summed in 64 bits.
    const __m128i zero = _mm_setzero_si128();
    // Keeps the low 16 bits of each lane, which on little-endian x86 is the frame's left sample,
    // since left is stored first.
    const __m128i lowHalves = _mm_set1_epi32(0xFFFF);
    // most starts at the smallest short and least at the largest, so the first max or min takes
    // the data's values; they run over all eight shorts, and the lanes are split into left and
    // right only at the end.
    __m128i most = _mm_set1_epi16(std::numeric_limits<short>::min());
    __m128i least = _mm_set1_epi16(std::numeric_limits<short>::max());
    __m128i differ = zero;
    __m128i sumLeft = zero, sumRight = zero, sumCross = zero;
    // Turns four 32-bit lane values into 64-bit ones and adds them pairwise, giving two 64-bit
    // partial sums; the high halves are sign copies for signed products and zero otherwise.
    auto widen = [&zero](__m128i products, bool isSigned) {
        const __m128i high = isSigned ? _mm_srai_epi32(products, 31) : zero;
        return _mm_add_epi64(_mm_unpacklo_epi32(products, high), _mm_unpackhi_epi32(products, high));
    };
    for (; f + 4 <= frames; f += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 2 * f));
        most = _mm_max_epi16(most, v);
        least = _mm_min_epi16(least, v);
        const __m128i left = _mm_and_si128(v, lowHalves);  // each lane: [left, 0]
        const __m128i right = _mm_srli_epi32(v, 16);       // each lane: [right, 0]
        differ = _mm_or_si128(differ, _mm_xor_si128(left, right));
        // madd multiplies the 16-bit halves as signed and adds each pair; the zero high halves add
        // nothing, so a lane holds one product. A square is at most 32768² = 2^30 and never
        // negative, so zero-extension is enough; the cross product can be negative and is
        // sign-extended.
        sumLeft = _mm_add_epi64(sumLeft, widen(_mm_madd_epi16(left, left), false));
        sumRight = _mm_add_epi64(sumRight, widen(_mm_madd_epi16(right, right), false));
        sumCross = _mm_add_epi64(sumCross, widen(_mm_madd_epi16(left, right), true));
    }
    alignas(16) qint64 lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sumLeft);
    sums.squares[0] = lanes[0] + lanes[1];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sumRight);
    sums.squares[1] = lanes[0] + lanes[1];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sumCross);
    cross = lanes[0] + lanes[1];
    alignas(16) short highs[8];
    alignas(16) short lows[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(highs), most);
    _mm_store_si128(reinterpret_cast<__m128i*>(lows), least);
    // Even lanes hold left samples and odd lanes right ones; negating the minimum as int keeps
    // -32768 from overflowing, giving a peak of 32768.
    for (int lane = 0; lane < 8; ++lane) {
        int& peak = sums.peaks[lane % 2];
        peak = std::max({peak, static_cast<int>(highs[lane]), -static_cast<int>(lows[lane])});
    }
    // The byte-wise compare with zero yields mask 0xFFFF only when every byte of differ is zero,
    // that is, when no frame differed.
    sums.differ = _mm_movemask_epi8(_mm_cmpeq_epi8(differ, zero)) != 0xFFFF;
#endif
    for (; f < frames; ++f) {
        const int left = frame[2 * f];
        const int right = frame[2 * f + 1];
        sums.peaks[0] = std::max(sums.peaks[0], std::abs(left));
        sums.peaks[1] = std::max(sums.peaks[1], std::abs(right));
        // A square or product of two shorts fits an int (at most 2^30); the qint64 totals keep the
        // block sum exact.
        sums.squares[0] += left * left;
        sums.squares[1] += right * right;
        cross += left * right;
        sums.differ = sums.differ || left != right;
    }
    // Σ(l+r)² = Σl² + Σr² + 2Σlr, so one cross sum gives the mix energy; e.g. l = 3, r = -3 gives
    // 9 + 9 - 18 = 0. This is the raw sum l + r, not the mean; the caller scales it.
    sums.mixSquares = sums.squares[0] + sums.squares[1] + 2 * cross;
    return sums;
}

}  // namespace

// Returns a default ChannelLook when the file cannot be opened, or, when expectedFrames is zero or
// more, when the frames read differ from it. Sums are kept in the units read and turned into full
// scale after the loop; then come the RMS values, the over-full-scale flag for float files and the
// choice.
ChannelLook LookAtChannels(const QString& path, qint64 expectedFrames) {
    ChannelLook look;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) return look;
    const int n = info.channels;
    look.channels = n;
    look.isFloat = IsFloatFormat(info.format);
    look.peak.assign(n, 0.0);
    look.rms.assign(n, 0.0);
    // Float samples are read as doubles (exact, unclipped); two channels of 16 bits or fewer
    // as 16-bit samples (no conversion in libsndfile, summed exactly in integers); other
    // integer samples as 32-bit integers (exact for 32 bits and less, quicker than doubles).
    const bool stereoShorts = !look.isFloat && n == 2 && IsShortFormat(info.format);
    const size_t blockSamples = static_cast<size_t>(kBlockFrames) * n;
    // Only the buffer for the chosen read path gets room; the other two stay empty.
    std::vector<double> block(look.isFloat ? blockSamples : 0);
    std::vector<short> shorts(stereoShorts ? blockSamples : 0);
    std::vector<int> ints(!look.isFloat && !stereoShorts ? blockSamples : 0);
    std::vector<double> squares(n, 0.0);
    std::vector<double> peaks(n, 0.0);
    double mixSquares = 0;
    // Starts true for two or more channels and is cleared by the first frame whose channels
    // differ; Decide never consults it for one channel.
    bool identical = n > 1;
    // Full scale in the units read.
    const double unit = look.isFloat ? 1.0 : stereoShorts ? 1.0 / 32768.0 : 1.0 / 2147483648.0;
    // Dividing by the channel count makes the mix the channels' mean: shorts 16384 and 0 give
    // (16384 + 0) / 32768 / 2 = 0.25.
    const double scale = unit / n;
    // A generic lambda, so one body serves both the double and the int buffers.
    auto scan = [&](const auto* frame, sf_count_t got) {
        for (sf_count_t f = 0; f < got; ++f, frame += n) {
            double sum = 0;
            for (int c = 0; c < n; ++c) {
                const double x = frame[c];
                const double a = std::fabs(x);
                if (a > peaks[c]) peaks[c] = a;
                squares[c] += x * x;
                sum += x;
            }
            const double mix = sum * scale;
            mixSquares += mix * mix;
            // Bit for bit, so that an exact copy of one channel is an exact copy of all.
            if (identical) {
                for (int c = 1; c < n; ++c) {
                    // Comparing bytes also makes -0.0 and 0.0 count as different.
                    if (std::memcmp(&frame[c], &frame[0], sizeof frame[0]) != 0) identical = false;
                }
            }
        }
    };
    // Two integer channels, by far the most common source: the same sums without branches
    // in the loop, so the compiler keeps it tight.
    double square0 = 0, square1 = 0;
    qint64 peak0 = 0, peak1 = 0;
    quint32 differs = 0;
    // Peaks are kept in qint64 so that negating the int minimum, -2^31, cannot overflow; squares
    // go through double, since one int square can reach 2^62 and a block's sum would pass 64 bits.
    // The XORs are ORed into differs, which stays zero only if every frame has equal channels.
    auto scanStereo = [&](const int* frame, sf_count_t got) {
        for (sf_count_t f = 0; f < got; ++f, frame += 2) {
            const qint64 left = frame[0];
            const qint64 right = frame[1];
            peak0 = std::max(peak0, left < 0 ? -left : left);
            peak1 = std::max(peak1, right < 0 ? -right : right);
            const double l = static_cast<double>(left);
            const double r = static_cast<double>(right);
            square0 += l * l;
            square1 += r * r;
            const double mix = (l + r) * scale;
            mixSquares += mix * mix;
            differs |= static_cast<quint32>(frame[0] ^ frame[1]);
        }
    };
    auto scanStereoShorts = [&](const short* frame, sf_count_t got) {
        const StereoSums sums = SumStereoShorts(frame, got);
        peak0 = std::max<qint64>(peak0, sums.peaks[0]);
        peak1 = std::max<qint64>(peak1, sums.peaks[1]);
        square0 += static_cast<double>(sums.squares[0]);
        square1 += static_cast<double>(sums.squares[1]);
        // sums.mixSquares is Σ(l+r)² in raw units; scale² turns it into the squared mean at full
        // scale, the same amount scan would add frame by frame.
        mixSquares += static_cast<double>(sums.mixSquares) * (scale * scale);
        if (sums.differ) differs = 1;
    };
    // Also true on the stereoShorts path, so after the loop both stereo paths copy their local
    // totals back.
    const bool stereoInts = !look.isFloat && n == 2;
    for (;;) {
        const sf_count_t got = look.isFloat   ? sf_readf_double(file, block.data(), kBlockFrames)
                               : stereoShorts ? sf_readf_short(file, shorts.data(), kBlockFrames)
                                              : sf_readf_int(file, ints.data(), kBlockFrames);
        // A read that returns no frames marks the end of the file.
        if (got <= 0) break;
        look.frames += got;
        if (look.isFloat) {
            scan(block.data(), got);
        } else if (stereoShorts) {
            scanStereoShorts(shorts.data(), got);
        } else if (stereoInts) {
            scanStereo(ints.data(), got);
        } else {
            scan(ints.data(), got);
        }
    }
    if (stereoInts) {
        peaks[0] = static_cast<double>(peak0);
        peaks[1] = static_cast<double>(peak1);
        squares[0] = square0;
        squares[1] = square1;
        identical = differs == 0;
    }
    // Peaks and squares leave the loop in read units and are brought to full scale here;
    // mixSquares was already scaled as it was summed.
    for (int c = 0; c < n; ++c) {
        look.peak[c] = peaks[c] * unit;
        squares[c] *= unit * unit;
    }
    sf_close(file);
    // A frame count other than the expected one throws away the whole measurement.
    if (expectedFrames >= 0 && look.frames != expectedFrames) return ChannelLook();
    // An empty file divides by 1, so every RMS comes out 0 and not NaN.
    const double frames = look.frames > 0 ? static_cast<double>(look.frames) : 1.0;
    for (int c = 0; c < n; ++c) {
        look.rms[c] = std::sqrt(squares[c] / frames);
        // Only float samples can exceed 1.0; e.g. a float peak of 1.5 sets overFullScale, and
        // overPeak keeps the largest such peak.
        if (look.isFloat && look.peak[c] > 1.0) {
            look.overFullScale = true;
            look.overPeak = std::max(look.overPeak, look.peak[c]);
        }
    }
    look.mixRms = std::sqrt(mixSquares / frames);
    Decide(look, identical);
    return look;
}

// Channels are numbered from 1 in the text; Mix and AsToday give an empty string.
QString MixNote(const ChannelLook& look) {
    switch (look.choice) {
        case MixChoice::Mono:
            return QStringLiteral("already one channel: the copy is the same audio");
        case MixChoice::Identical:
            return QStringLiteral("the channels were identical: nothing was lost");
        case MixChoice::OneLive: {
            QStringList silent;
            for (int c = 0; c < look.channels; ++c) {
                if (c != look.liveChannel) silent.append(QString::number(c + 1));
            }
            const QString live = QString::number(look.liveChannel + 1);
            if (silent.size() == 1) {
                return QStringLiteral("channel %1 was silent: the copy is channel %2")
                    .arg(silent[0], live);
            }
            // Example: four channels with live index 2 give silent "1", "2", "4" and the text
            // "channels 1, 2 and 4 were silent: the copy is channel 3".
            const QString last = silent.takeLast();
            return QStringLiteral("channels %1 and %2 were silent: the copy is channel %3")
                .arg(silent.join(QStringLiteral(", ")), last, live);
        }
        case MixChoice::Cancel:
            if (std::isinf(look.cancelDb)) {
                return QStringLiteral("the channels cancel each other: the copy is silent");
            }
            // cancelDb is rounded to the nearest whole decibel, e.g. 26.02 becomes 26.
            return QStringLiteral(
                       "the channels cancel each other: the copy is %1 dB quieter than the "
                       "recording")
                .arg(static_cast<int>(std::lround(look.cancelDb)));
        case MixChoice::AsToday:
        case MixChoice::Mix:
            break;
    }
    return QString();
}

}  // namespace quenlyte
