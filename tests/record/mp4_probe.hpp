#pragma once
// Reads back a recorded file with libavformat and libavcodec, to check what the recorder wrote.
#include <cstdint>
#include <string>
#include <vector>

namespace tavo::testing {

struct ProbedStream {
    std::string kind;   // "video" or "audio"
    std::string codec;  // "h264", "aac"
    std::string pixel_format;
    int width = 0;
    int height = 0;
    double frame_rate = 0;  // average
    int sample_rate = 0;
    int channels = 0;
    double duration_seconds = 0;
    std::int64_t packets = 0;
    std::vector<double> times;    // presentation time of each packet, seconds, sorted
    std::vector<int> key_frames;  // indexes (in presentation order) of the key frames
};

struct ProbedFile {
    std::vector<ProbedStream> streams;
    // Top-level boxes in file order ("ftyp", "moov", "mdat", ...).
    std::vector<std::string> boxes;
    const ProbedStream* find(const std::string& kind) const;
};

ProbedFile probe_mp4(const std::string& path);

// The first picture decoded, as 8-bit R, G, B of the pixel at (x, y).
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};
Rgb first_picture_pixel(const std::string& path, int x, int y);

// A decoded picture as 8-bit R, G, B, row by row from the top.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    }
};
// The picture numbered `number` (0 the first) in presentation order.
DecodedPicture decode_picture(const std::string& path, int number);
// Every picture of the file decoded in order.
struct DecodedPictures {
    int pictures = 0;          // decoded
    int corrupt_pictures = 0;  // of those, flagged corrupt by the decoder
    int refused_packets = 0;   // packets the decoder refused
    Rgb last;                  // the pixel asked for, in the last picture
};
DecodedPictures decode_all_pictures(const std::string& path, int x, int y);

}  // namespace tavo::testing
