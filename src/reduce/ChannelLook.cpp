#include "reduce/ChannelLook.h"

#include <sndfile.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace quenlyte {

namespace {

constexpr double kNearlySilentPeak = 3.1622776601683794e-4;  // -70 dBFS
constexpr double kLiveOverOthers = 100.0;                    // 40 dB
constexpr double kCancelRatio = 0.1;                         // 20 dB
constexpr double kCancelFloorRms = 1e-3;                     // -60 dBFS
constexpr sf_count_t kBlockFrames = 8192;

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
    for (int c = 1; c < n; ++c) {
        if (look.peak[c] > look.peak[live]) live = c;
    }
    bool othersQuiet = true;
    for (int c = 0; c < n && othersQuiet; ++c) {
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
    if (loudest > kCancelFloorRms && look.mixRms <= kCancelRatio * loudest) {
        look.choice = MixChoice::Cancel;
        look.cancelDb =
            look.mixRms > 0 ? Db(loudest / look.mixRms) : std::numeric_limits<double>::infinity();
        return;
    }
    look.choice = MixChoice::Mix;
}

}  // namespace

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
    // Integer samples are read as 32-bit integers (exact for 32 bits and less, and quicker
    // than doubles), float samples as doubles (exact, unclipped).
    std::vector<double> block(look.isFloat ? static_cast<size_t>(kBlockFrames) * n : 0);
    std::vector<int> ints(look.isFloat || (IsShortFormat(info.format) && n == 2)
                              ? 0
                              : static_cast<size_t>(kBlockFrames) * n);
    std::vector<double> squares(n, 0.0);
    std::vector<double> peaks(n, 0.0);
    double mixSquares = 0;
    bool identical = n > 1;
    double unit = look.isFloat ? 1.0 : 1.0 / 2147483648.0;
    double scale = unit / n;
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
    // Two channels of 16 bits or fewer: read as 16-bit samples (no conversion in libsndfile)
    // and summed in integers, exact and quick; the sums of a block cannot overflow.
    std::vector<short> shorts(IsShortFormat(info.format) && n == 2 ? 2 * kBlockFrames : 0);
    const bool stereoShorts = !shorts.empty();
    auto scanStereoShorts = [&](const short* frame, sf_count_t got) {
        qint64 sum0 = 0, sum1 = 0, mixSum = 0;
        int max0 = 0, max1 = 0;
        int changes = 0;
        for (sf_count_t f = 0; f < got; ++f) {
            const int left = frame[2 * f];
            const int right = frame[2 * f + 1];
            max0 = std::max(max0, std::abs(left));
            max1 = std::max(max1, std::abs(right));
            sum0 += left * left;
            sum1 += right * right;
            const qint64 mix = left + right;
            mixSum += mix * mix;
            changes |= left ^ right;
        }
        peak0 = std::max<qint64>(peak0, max0);
        peak1 = std::max<qint64>(peak1, max1);
        square0 += static_cast<double>(sum0);
        square1 += static_cast<double>(sum1);
        mixSquares += static_cast<double>(mixSum) * (scale * scale);
        differs |= static_cast<quint32>(changes);
    };
    if (stereoShorts) unit = 1.0 / 32768.0, scale = unit / n;
    const bool stereoInts = !look.isFloat && n == 2;
    for (;;) {
        const sf_count_t got = look.isFloat   ? sf_readf_double(file, block.data(), kBlockFrames)
                               : stereoShorts ? sf_readf_short(file, shorts.data(), kBlockFrames)
                                              : sf_readf_int(file, ints.data(), kBlockFrames);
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
    for (int c = 0; c < n; ++c) {
        look.peak[c] = peaks[c] * unit;
        squares[c] *= unit * unit;
    }
    sf_close(file);
    if (expectedFrames >= 0 && look.frames != expectedFrames) return ChannelLook();
    const double frames = look.frames > 0 ? static_cast<double>(look.frames) : 1.0;
    for (int c = 0; c < n; ++c) {
        look.rms[c] = std::sqrt(squares[c] / frames);
        if (look.isFloat && look.peak[c] > 1.0) {
            look.overFullScale = true;
            look.overPeak = std::max(look.overPeak, look.peak[c]);
        }
    }
    look.mixRms = std::sqrt(mixSquares / frames);
    Decide(look, identical);
    return look;
}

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
            const QString last = silent.takeLast();
            return QStringLiteral("channels %1 and %2 were silent: the copy is channel %3")
                .arg(silent.join(QStringLiteral(", ")), last, live);
        }
        case MixChoice::Cancel:
            if (std::isinf(look.cancelDb)) {
                return QStringLiteral("the channels cancel each other: the copy is silent");
            }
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
