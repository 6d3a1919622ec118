#pragma once
// How loud a song is and how strong its bass, measured once over the whole decoded song, and
// the gain that fits the spectrum query to it.
//
// loudness: integrated loudness in LUFS as EBU R128 / ITU-R BS.1770 define it: K-weighting
// (the high shelf and the high-pass of the standard), mean square over 400 ms blocks every
// 100 ms, every channel weighted 1, an absolute gate at -70 LUFS and a relative one 10 LU under
// the ungated mean. A song with no block above the absolute gate reads -70.
//
// bass: band 0 of the spectrum query (20-150 Hz, spectrum.hpp, gain 1) on channel 0, taken on
// every window over the song, one after another; the value that 90 % of the sounding windows
// stay under, the level of the song's bass hits.
//
// gain = 1 / max(bass, 10^(loudness / 20) / 16): the song's bass hits read about 1.0 in band 0
// however loud or quiet it is mastered. The floor tied to the loudness keeps a song with hardly
// any bass from being lifted until its rumble and hum pulse: its bass reads at most what a song
// of its loudness with a clear bass would read. A silent song, or one without bass, gets gain 1.
//
// gains: the scale the spectrum query uses, one per window of the song (step sample frames
// each, read between the two nearest), fitted to the passage being played rather than to the
// whole song. A window's passage is the 2 s of windows around it, 1 s either side (shifted
// inside the song near its ends; measured ahead at load, so a hit is scaled by the level of
// the passage it belongs to); its gain is
//   1 / max(the value 90 % of the passage's sounding windows stay under,
//           0.3 * bass, 10^(loudness / 20) / 16),
// so the hits of a quiet verse read about 1.0 as those of a loud chorus do, a near-silent
// passage is lifted at most to 0.3 of the song's bass level, and a song without a clear bass
// no further than the whole-song floor. With a template's gain (its `speed`) the hits of every
// passage of every song cross the same threshold.
//
// masks: the masking after each bass hit, one per window a quarter of the window length apart
// (mask_step sample frames; mask i for the window ending at mask_start + i * mask_step, read
// between the two nearest). A window's held level is the highest band 0 of the windows ending
// 35 to 250 ms before it; the nearest of them (a whole number of mask steps back: four, one
// whole window, 43 ms at 48 kHz, so it shares no sample with the window) counts in full and each
// older one less, by e per 90 ms beyond it (before the song there is silence: its first
// windows, with none that early, hold nothing, and a song that starts on a note pulses once
// as it starts); its mask is
//   min(1, 0.45 * passage level / held level),   passage level = 1 / gains at the window,
// so the query reads at most 0.45 of a passage's hit level while the bass stays as strong as
// it just was: a held note, or a hit's own fading, reads 7.2 with the templates' `speed` 16,
// under the threshold of 10, and a hit falls back under it within a frame or two of crossing
// it (one pulse to the eye), while a fresh hit, 1.39 times or more the level held before it
// and at least 0.63 of its passage's level, crosses. The held level remembers a quarter of a
// second: a bass line that only swells and dips a little around its last peak reads as held,
// not as a hit on every swell. The windows overlapping the window are left out, so a hit is
// not masked by its own attack.
#include <span>

#include "platform/audio/audio_clip.hpp"

namespace tavo::audio {

SongLevels measure_song_levels(std::span<const float> samples, AudioFormat format);

}  // namespace tavo::audio
