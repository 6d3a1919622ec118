/*
 * Makes small media files for video tests in a temporary folder that lives as long as the
 * ClipMaker, so the returned paths are good until it is destroyed. Most clips come from the ffmpeg
 * command line through run_ffmpeg, which throws when the command fails. Rotation metadata is added
 * by copying a finished clip through the libav libraries without encoding it again. Damaged files
 * are made by reading a finished clip as bytes, changing or cutting them, and writing the result
 * under a new name. A clip given the name of an earlier one replaces it.
 */
#include "tests/video/clip_maker.hpp"

#include "platform/media/ffmpeg_handles.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace tavo::testing {
namespace {

// Single quotes keep spaces and dollar signs in a path from being interpreted by the shell. The
// text itself must not contain a single quote, which would end the quoting.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Closes the output file before freeing the context, since avformat_free_context does not close
// it. pb is null when the file was never opened, for example after a failed avio_open.
struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb != nullptr) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};

}  // namespace

ClipMaker::ClipMaker() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavo-video-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
    // writable buffer, and pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temp folder");
    }
    folder_ = pattern;
}

ClipMaker::~ClipMaker() {
    // The overload with an error code does not throw when a file cannot be removed, which matters
    // inside a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Searches ffmpeg's encoder list for the name with a space on both sides, so libx264 is not found
// just because libx264rgb is listed. When ffmpeg is not installed the listing is empty and the
// answer is false.
bool ClipMaker::has_encoder(const std::string& name) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen("ffmpeg -hide_banner -loglevel error -encoders 2>/dev/null", "r"), pclose);
    if (!pipe) {
        return false;
    }
    std::string listing;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) {
        listing += buffer.data();
    }
    return listing.find(" " + name + " ") != std::string::npos;
}

// The output path is quoted here, but arguments go to the shell as they are, so callers quote what
// needs it. With -y an existing file is overwritten without a question, and -nostdin keeps ffmpeg
// from reading the test's input.
void ClipMaker::run_ffmpeg(const std::string& arguments, const std::string& output) {
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments + " " + quoted(output);
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("ffmpeg failed: " + command);
    }
}

// The red level tells which frame is shown: frame N is painted with 20 * N, so frame 0 has 0 and
// frame 5 has 100. The level is capped at 255 from frame 13 on, so later frames look alike.
// Decoded values can differ a little, because the encoding is lossy.
std::string ClipMaker::counting_clip(const std::string& name, const std::string& encoder, int width,
                                     int height, int rate, int frames, bool with_sound) {
    const std::string path = (folder_ / name).string();
    const std::string source = "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
                               ":r=" + std::to_string(rate) + ",geq=r='min(255\\,20*N)':g=0:b=0";
    // Each encoder needs its own way to a near-constant quality: libvpx-vp9 follows crf alone once
    // the bit rate is 0, and libx265 has a log level of its own that must be lowered separately.
    std::string quality = encoder == "libvpx-vp9" ? "-b:v 0 -crf 10 -deadline realtime"
                          : encoder == "libx265"  ? "-x265-params log-level=error -crf 10"
                                                  : "-crf 10";
    // The sine source has no end of its own, so -shortest stops the sound with the video, whose
    // length is set by the frame count.
    const std::string sound =
        with_sound ? " -f lavfi -i sine=frequency=300:sample_rate=48000 -c:a aac -shortest" : "";
    run_ffmpeg("-f lavfi -i \"" + source + "\"" + sound + " -frames:v " + std::to_string(frames) +
                   " -c:v " + encoder + " " + quality + " -pix_fmt yuv420p -movflags +faststart",
               path);
    return path;
}

// Noise that changes from frame to frame compresses badly, so the clip has far more data per frame
// than a plain picture.
std::string ClipMaker::busy_clip(const std::string& name, int width, int height, int rate,
                                 int frames) {
    const std::string path = (folder_ / name).string();
    run_ffmpeg("-f lavfi -i \"testsrc2=s=" + std::to_string(width) + "x" + std::to_string(height) +
                   ":r=" + std::to_string(rate) + ",noise=alls=40:allf=t\" -frames:v " +
                   std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p -movflags +faststart",
               path);
    return path;
}

// A blue picture with a red 8 by 8 square at the top left, so a turned or mirrored picture can be
// told from an upright one. Half a second at 10 frames per second gives 5 frames.
std::string ClipMaker::corner_clip(const std::string& name, int width, int height) {
    const std::string path = (folder_ / name).string();
    run_ffmpeg("-f lavfi -i \"color=c=blue:s=" + std::to_string(width) + "x" +
                   std::to_string(height) +
                   ":r=10:d=0.5,drawbox=x=0:y=0:w=8:h=8:color=red:t=fill\" -c:v libx264 -crf 5 "
                   "-pix_fmt yuv420p",
               path);
    return path;
}

std::string ClipMaker::with_display_rotation(const std::string& source, const std::string& name,
                                             double degrees) {
    const std::string path = (folder_ / name).string();
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, source.c_str(), nullptr, nullptr) < 0) {
        throw std::runtime_error("cannot read " + source);
    }
    // Ownership starts after a successful open, because avformat_open_input frees the context
    // itself when it fails.
    std::unique_ptr<AVFormatContext, ffmpeg::InputCloser> input(opened);
    avformat_find_stream_info(opened, nullptr);
    AVFormatContext* created = nullptr;
    avformat_alloc_output_context2(&created, nullptr, "mp4", path.c_str());
    std::unique_ptr<AVFormatContext, OutputCloser> output(created);
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
        AVStream* in = opened->streams[i];
        AVStream* out = avformat_new_stream(created, nullptr);
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        // The tag belongs to the source container. Zero lets the mp4 muxer choose one that it
        // accepts.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        if (in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The display matrix is three by three 32-bit integers, hence the nine. It has to be
            // attached before the header is written, and the pictures themselves stay unturned.
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            av_display_rotation_set(matrix, degrees);
        }
    }
    if (avio_open(&created->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(created, nullptr) < 0) {
        throw std::runtime_error("cannot write " + path);
    }
    std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
    while (av_read_frame(opened, packet.get()) >= 0) {
        AVStream* in = opened->streams[packet->stream_index];
        AVStream* out = created->streams[packet->stream_index];
        // Writing the header may change the stream's time base, so timestamps are converted from
        // the input's base to the one the output really uses.
        av_packet_rescale_ts(packet.get(), in->time_base, out->time_base);
        // The byte position refers to the source file and means nothing in the new one, so it is
        // marked as unknown.
        packet->pos = -1;
        // Takes over the packet's data and leaves the packet blank, so the loop can reuse it
        // without an unref.
        av_interleaved_write_frame(created, packet.get());
    }
    // An mp4 file needs its index to be playable, and the trailer completes it. This must happen
    // before OutputCloser closes the file.
    av_write_trailer(created);
    return path;
}

std::string ClipMaker::audio_only(const std::string& name) {
    const std::string path = (folder_ / name).string();
    run_ffmpeg("-f lavfi -i sine=frequency=440:duration=0.5 -c:a aac", path);
    return path;
}

std::string ClipMaker::file_with(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Overwrites the middle fifth of the file and keeps the rest: of 1000 bytes, 400 to 599 change.
// The seed is fixed, so the same source gives the same damage on each run.
std::string ClipMaker::corrupted(const std::string& source, const std::string& name) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::uint32_t seed = 99;
    for (std::size_t i = bytes.size() * 2 / 5; i < bytes.size() * 3 / 5; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top eight bits of the state, because the low bits of such a generator repeat
        // after short cycles. The multiplication wraps at 32 bits as unsigned arithmetic does.
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return file_with(name, bytes);
}

// Keeps the leading part of the file: a fraction of 0.25 leaves 250 of 1000 bytes. The fraction
// should lie between 0 and 1, as a larger one would pad the file with zero bytes.
std::string ClipMaker::truncated(const std::string& source, const std::string& name,
                                 double fraction) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
    return file_with(name, bytes);
}

}  // namespace tavo::testing
