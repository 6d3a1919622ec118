#pragma once
// Tiny video files for the tests, made with the ffmpeg command line in a private temp folder.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tavo::testing {

class ClipMaker {
  public:
    ClipMaker();
    ~ClipMaker();
    ClipMaker(const ClipMaker&) = delete;
    ClipMaker& operator=(const ClipMaker&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // Whether the ffmpeg command line has this encoder (libx265, libvpx-vp9, ...).
    static bool has_encoder(const std::string& name);

    // A clip of `frames` frames at `rate` fps whose frame N is solid red 20 * N (green and blue
    // 0), so a picture tells which frame it is. Throws if ffmpeg fails.
    // With sound, an AAC tone track is muxed beside the pictures, as a phone records it.
    std::string counting_clip(const std::string& name, const std::string& encoder, int width,
                              int height, int rate, int frames, bool with_sound = false);
    // A noisy moving H.264 clip, moov atom first, whose frames dominate the file's size.
    std::string busy_clip(const std::string& name, int width, int height, int rate, int frames);
    // A width x height clip, blue with a red 8x8 square at the top-left corner.
    std::string corner_clip(const std::string& name, int width, int height);
    // Copies a clip, adding a display matrix that asks for a clockwise turn by `degrees` (what a
    // phone held upright writes: 90).
    std::string with_display_rotation(const std::string& source, const std::string& name,
                                      double degrees);
    // A file holding only a sine tone.
    std::string audio_only(const std::string& name);
    // A file with the given bytes.
    std::string file_with(const std::string& name, const std::string& bytes);
    // Another file with the bytes between 40 % and 60 % of its length overwritten by noise.
    std::string corrupted(const std::string& source, const std::string& name);
    // The first `fraction` of another file's bytes.
    std::string truncated(const std::string& source, const std::string& name, double fraction);

  private:
    void run_ffmpeg(const std::string& arguments, const std::string& output);
    std::filesystem::path folder_;
};

// Red channel of a premultiplied ARGB32 pixel.
inline int red_of(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 16) & 0xFF);
}
inline int green_of(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 8) & 0xFF);
}
inline int blue_of(std::uint32_t pixel) {
    return static_cast<int>(pixel & 0xFF);
}
inline int alpha_of(std::uint32_t pixel) {
    return static_cast<int>(pixel >> 24);
}

}  // namespace tavo::testing
