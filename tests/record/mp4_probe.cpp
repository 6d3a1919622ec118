/*
 * Reads a video file back for the tests in two ways. probe_mp4 looks at the container without
 * decoding: it collects the packets of each stream through libavformat and walks the top-level
 * boxes with a plain file stream. The picture functions share decode_pictures, which pushes
 * decoded frames into a callback until that returns false. A frame is lent for the length of the
 * callback, so callers copy out the pixels they want. Files that cannot be opened or decoded raise
 * std::runtime_error.
 */
#include "tests/record/mp4_probe.hpp"

#include "platform/media/ffmpeg_handles.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace tavo::testing {
namespace {

// avformat_open_input frees the context itself when it fails, so the pointer gets its owner after
// that check. From there on, a throw closes the input.
std::unique_ptr<AVFormatContext, ffmpeg::InputCloser> open_input(const std::string& path) {
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) {
        throw std::runtime_error("cannot open " + path);
    }
    std::unique_ptr<AVFormatContext, ffmpeg::InputCloser> input(opened);
    if (avformat_find_stream_info(opened, nullptr) < 0) {
        throw std::runtime_error("no stream info in " + path);
    }
    return input;
}

// Reads an 8-byte header, notes the box name and seeks over the body, so the contents of a box are
// never read. A file too short for another header ends the list.
std::vector<std::string> top_level_boxes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> boxes;
    while (file) {
        unsigned char header[8];
        if (!file.read(reinterpret_cast<char*>(header), 8)) {
            break;
        }
        // Sizes are big-endian. The bytes 00 00 00 20 give 32, of which 8 are the header, so 24
        // bytes are skipped. The top byte is widened first, since shifting it by 24 as an int
        // could overflow.
        std::uint64_t size =
            (std::uint64_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        // For sizes below 8 this wraps round, but the value is then either replaced (size 1) or
        // dropped by the break.
        std::uint64_t skip = size - 8;
        // Size 1 says that the real size follows the name as 64 bits, which makes the header 16
        // bytes long. Size 0 marks a box that runs to the end of the file, so the walk stops there
        // with its name already noted.
        if (size == 1) {
            unsigned char large[8];
            file.read(reinterpret_cast<char*>(large), 8);
            size = 0;
            for (unsigned char byte : large) {
                size = (size << 8) | byte;
            }
            skip = size - 16;
        } else if (size < 8) {
            break;
        }
        file.seekg(static_cast<std::streamoff>(skip), std::ios::cur);
    }
    return boxes;
}

}  // namespace

// Gives the first stream of that kind, or nullptr. The pointer reaches into `streams`, so it is
// valid no longer than this ProbedFile.
const ProbedStream* ProbedFile::find(const std::string& kind) const {
    for (const ProbedStream& stream : streams) {
        if (stream.kind == kind) {
            return &stream;
        }
    }
    return nullptr;
}

ProbedFile probe_mp4(const std::string& path) {
    auto input = open_input(path);
    ProbedFile result;
    result.boxes = top_level_boxes(path);
    struct Timed {
        double time;
        bool key;
    };
    // One list per stream, filled in a single pass, because the packets of all streams come
    // interleaved.
    std::vector<std::vector<Timed>> packets(input->nb_streams);
    std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        // pts counts in units of the stream's time base: 512 at 1/15360 is 0.0333 seconds.
        packets[packet->stream_index].push_back(
            {static_cast<double>(packet->pts) * av_q2d(stream->time_base),
             (packet->flags & AV_PKT_FLAG_KEY) != 0});
        // Releases the packet's data before the next read reuses the struct.
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        ProbedStream probed;
        probed.kind = parameters->codec_type == AVMEDIA_TYPE_VIDEO   ? "video"
                      : parameters->codec_type == AVMEDIA_TYPE_AUDIO ? "audio"
                                                                     : "other";
        probed.codec = avcodec_get_name(parameters->codec_id);
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters->format));
            // FFmpeg returns null for a format it does not know, and a std::string must not be
            // assigned from null.
            probed.pixel_format = name != nullptr ? name : "";
        }
        probed.width = parameters->width;
        probed.height = parameters->height;
        probed.frame_rate = av_q2d(stream->avg_frame_rate);
        probed.sample_rate = parameters->sample_rate;
        probed.channels = parameters->ch_layout.nb_channels;
        probed.duration_seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        std::vector<Timed>& timed = packets[i];
        // Packets arrive in decoding order, which differs from presentation order when the encoder
        // uses B-frames. Sorting first makes the key frame indexes below count in presentation
        // order.
        std::sort(timed.begin(), timed.end(),
                  [](const Timed& a, const Timed& b) { return a.time < b.time; });
        probed.packets = static_cast<std::int64_t>(timed.size());
        for (std::size_t k = 0; k < timed.size(); ++k) {
            probed.times.push_back(timed[k].time);
            if (timed[k].key) {
                probed.key_frames.push_back(static_cast<int>(k));
            }
        }
        result.streams.push_back(probed);
    }
    return result;
}

namespace {

// Every pixel of a decoded picture as 8-bit RGB, row by row from the top.
std::vector<Rgb> pixels_of(const AVFrame& frame) {
    // Input and output have the same size, so the converter changes the pixel format and scales
    // nothing.
    SwsContext* converter = sws_getContext(
        frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
        frame.height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Rows padded to 64 bytes and slack at the end: the converter's vector code writes whole
    // blocks, past the last pixel of a row whose width is not a multiple of its block.
    const int stride = (frame.width * 3 + 63) / 64 * 64;
    // For a width of 360 a row holds 1080 bytes and the stride becomes 1088. The buffer has one
    // row and 64 bytes more than the picture needs.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(stride) * (frame.height + 1) + 64);
    std::uint8_t* planes[4] = {rgb.data()};
    int strides[4] = {stride};
    sws_scale(converter, frame.data, frame.linesize, 0, frame.height, planes, strides);
    sws_freeContext(converter);
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // Steps by the stride, not by the width times three, so the padding at the end of a
            // row never reaches the result.
            const std::size_t at =
                static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            pixels.push_back({rgb[at], rgb[at + 1], rgb[at + 2]});
        }
    }
    return pixels;
}

// The pixel at (x, y) of a decoded picture.
Rgb pixel_of(const AVFrame& frame, int x, int y) {
    // Converts the whole picture to read one pixel. The index is not checked: x and y must lie
    // inside the picture.
    return pixels_of(frame)[static_cast<std::size_t>(y) * frame.width + x];
}

// Decodes the pictures of `path` in order, handing each to `take` until it returns false; the
// number of packets the decoder refused is returned.
int decode_pictures(const std::string& path, const std::function<bool(const AVFrame&)>& take) {
    auto input = open_input(path);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        throw std::runtime_error("no video in " + path);
    }
    const AVCodecParameters* parameters = input->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    std::unique_ptr<AVCodecContext, ffmpeg::CodecFreer> decoder(avcodec_alloc_context3(codec));
    // An MP4 normally keeps the H.264 parameter sets in its header instead of in the packets. This
    // copies them to the decoder, which needs them to start.
    avcodec_parameters_to_context(decoder.get(), parameters);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        throw std::runtime_error("cannot decode " + path);
    }
    std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, ffmpeg::FrameFreer> frame(av_frame_alloc());
    int refused = 0;
    bool more = true;
    // One packet may yield no picture or several, so this asks until the decoder has none ready.
    // `more` is shared with the reading loop, so a false from `take` stops both.
    auto drain = [&] {
        while (more && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            more = take(*frame);
            av_frame_unref(frame.get());
        }
    };
    while (more && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // The comparison adds 1 for a refused packet. Draining after each send leaves room in
            // the decoder, so a full queue is not mistaken for a refusal.
            refused += avcodec_send_packet(decoder.get(), packet.get()) < 0;
            drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that the input has ended, and it then gives up the pictures
    // it held back for reordering. If `take` has already said stop, the drain does nothing.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    return refused;
}

}  // namespace

DecodedPicture decode_picture(const std::string& path, int number) {
    std::optional<DecodedPicture> kept;
    int seen = 0;
    decode_pictures(path, [&](const AVFrame& frame) {
        // For number 2 the pictures seen as 0 and 1 are passed over and the third is kept;
        // returning false then ends the decoding.
        if (seen++ < number) {
            return true;
        }
        DecodedPicture picture;
        picture.width = frame.width;
        picture.height = frame.height;
        picture.pixels = pixels_of(frame);
        kept = std::move(picture);
        return false;
    });
    // Reached with nothing kept when the file holds too few pictures.
    if (!kept) {
        throw std::runtime_error("no picture " + std::to_string(number) + " in " + path);
    }
    return *kept;
}

Rgb first_picture_pixel(const std::string& path, int x, int y) {
    std::optional<Rgb> first;
    decode_pictures(path, [&](const AVFrame& frame) {
        first = pixel_of(frame, x, y);
        return false;
    });
    if (!first) {
        throw std::runtime_error("no picture in " + path);
    }
    return *first;
}

// The callback always asks for more, so the whole file is decoded and `last` ends up with the
// pixel of the final picture.
DecodedPictures decode_all_pictures(const std::string& path, int x, int y) {
    DecodedPictures decoded;
    decoded.refused_packets = decode_pictures(path, [&](const AVFrame& frame) {
        ++decoded.pictures;
        // A picture with both marks still counts once, since the || gives a single 0 or 1.
        decoded.corrupt_pictures +=
            (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame.decode_error_flags != 0;
        decoded.last = pixel_of(frame, x, y);
        return true;
    });
    return decoded;
}

}  // namespace tavo::testing
