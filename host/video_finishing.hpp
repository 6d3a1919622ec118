#pragma once
// What the desktop host does to finish an exported video, with the FFmpeg libraries: cut a song
// to its trimmed span as AAC, lay it under a silent recording, check that a file carries
// pictures and sound. Every output is written under a temporary name and renamed when complete;
// a failure throws FinishingError and leaves no file under the output name.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tavo::finishing {

class FinishingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Decodes the span of `song` (anything FFmpeg reads) from `start` seconds, at most
// `length` seconds long (to the song's end when `length` <= 0), and writes it as AAC in an MP4
// audio file.
void write_song_span(const std::filesystem::path& song, double start, double length,
                     const std::filesystem::path& output);

// The pictures of `video` (copied as they are) with the sound of `song` (copied, cut at the
// end of the pictures) in a new MP4 file.
void lay_song_under(const std::filesystem::path& video, const std::filesystem::path& song,
                    const std::filesystem::path& output);

// Throws unless `video` is an MP4 file with an H.264 picture track and an AAC sound track.
void check_video_with_sound(const std::filesystem::path& video);

// Length of the longest track, seconds.
double duration_seconds(const std::filesystem::path& media);

// Puts `from` at `to` (renamed, or copied under a temporary name and renamed when on another
// file system) and removes `from`.
void move_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavo::finishing
