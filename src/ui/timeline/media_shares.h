#pragma once
// Which of the recording's evenly spread thumbnails and waveform values belong to a slice of
// the recording. Shared by the camera blocks, the audio lane and the slice chips. Pure.
//
// Indices come from times as trunc(t / D × n), computed in doubles and clamped before they are
// converted, so that NaN, infinite times or a recording length of 0 never reach an integer.

#include <optional>
#include <vector>

namespace zv {

// Thumbnail i of n stands for the instant (i + 0.5) / n × D. A slice [srcStart, srcEnd) takes,
// in index order, every thumbnail whose instant it holds; when it holds none, the one at
// trunc(srcStart / D × n) limited to 0 … n − 1. Empty when n is 0, D is not above 0 or a
// time is not finite (the block shows its placeholder).
std::vector<int> thumbnailChoice(double srcStart, double srcEnd, int n, double D);

// The run of waveform values [lo, hi) of a slice, n values spread over D seconds:
// lo = trunc(srcStart / D × n) limited to 0 … n, hi = min(trunc(srcEnd / D × n), n). None when
// hi ≤ lo, n is 0, D is not above 0 or a time is not finite.
struct WaveformShare {
    int lo = 0;
    int hi = 0;
    bool operator==(const WaveformShare&) const = default;
};
std::optional<WaveformShare> waveformShare(double srcStart, double srcEnd, int n, double D);

// The part of a slice [srcStart, srcEnd) of the recording that a voice file sounds under, and
// the file's values drawn there. The file's n values spread evenly over its own `fileSeconds`,
// and its second 0 plays at the recording's second `fileStart` (the microphone's clock), so a
// file shorter or longer than the recording, or started later, is neither stretched nor
// squeezed: the share is drawn over [from, to), the slice limited to the seconds the file
// covers, with the values [lo, hi) taken as waveformShare takes them on the file's own time.
// None when the file does not reach into the slice, the share holds no whole value, n is 0,
// `fileSeconds` is not above 0 or a time is not finite.
struct VoiceShare {
    int lo = 0;
    int hi = 0;
    double from = 0;  // seconds of the recording
    double to = 0;
    bool operator==(const VoiceShare&) const = default;
};
std::optional<VoiceShare> voiceShare(double srcStart, double srcEnd, int n, double fileStart, double fileSeconds);

// The played part of a block that starts at edited second `start` and lasts `dur` at the
// playhead t: (t − start) / dur (dur at least 0.001), limited to 0 … 1.
double playedFraction(double t, double start, double dur);
// The playhead's place in the block while playing and inside it (start ≤ t ≤ start + dur):
// (t − start) / max(dur, 0.001); none otherwise.
std::optional<double> bulgeFraction(bool playing, double t, double start, double dur);

}  // namespace zv
