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
// every other window over the song; the value that 90 % of the sounding windows stay under,
// the level of the song's bass hits.
//
// gain = 1 / max(bass, 10^(loudness / 20) / 16): the song's bass hits read about 1.0 in band 0
// however loud or quiet it is mastered, so a template's gain (its `speed`) puts them over the
// same threshold for every song. The floor tied to the loudness keeps a song with hardly any
// bass from being lifted until its rumble and hum pulse: its bass reads at most what a song of
// its loudness with a clear bass would read. A silent song gets gain 1.
#include <span>

#include "platform/audio/audio_clip.hpp"

namespace tavo::audio {

SongLevels measure_song_levels(std::span<const float> samples, AudioFormat format);

}  // namespace tavo::audio
