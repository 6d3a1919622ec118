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
// between the two nearest). A window's held level is the mean energy, as an amplitude, of
// band 0 of the windows ending 25 to 75 ms before it (a whole number of mask steps back: three
// to seven, 32 to 75 ms at 48 kHz; the nearest shares only the window's first quarter, where
// its weighting is lowest, so a hit is hardly masked by its own attack). Before the song there
// is silence: its first windows hold nothing, and a song that starts on a note pulses once as
// it starts. The window's rise is band 0 over its held level, or, where larger, the rise of
// one of band 0's three parts (20-55, 55-95 and 95-150 Hz, each over its own held level) that
// carries at least a fifth of band 0's energy: a kick over a held note, or a bass line's next
// note at the same strength, rises little in the whole band but much in its own part. A part
// does not count while band 0 reads under 0.6 of the highest held window: inside a louder
// sound's fading the part's rise is a kick's pitch falling into it, not a new hit. Its mask is
//   min(1, 0.35 * passage level * rise / band 0),   passage level = 1 / gains at the window,
// so the query reads min(band 0, 0.35 * rise * passage level): a held note, or a hit's fading
// once its own windows are held, reads 0.35 of its passage's hit level, 5.6 with the
// templates' `speed` 16, under the threshold of 10, while a fresh hit, rising 1.8 times (5 dB)
// or more over its held level and reading at least 0.63 of its passage's level, crosses. A
// level remembered only 75 ms lets dense, irregular onsets each cross (the next kick of a
// fill, a riff's next note); a bass note that swells and dips a little reads as held, its
// rise over its held level being small.
#include <span>

#include "platform/audio/audio_clip.hpp"

namespace tavo::audio {

SongLevels measure_song_levels(std::span<const float> samples, AudioFormat format);

}  // namespace tavo::audio
