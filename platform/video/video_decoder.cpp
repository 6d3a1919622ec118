#include "platform/video/video_decoder.hpp"

#include "platform/media/ffmpeg_handles.hpp"
#include "platform/render/frame.hpp"

#include <cmath>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace tavo {
namespace {

// The clockwise turn that shows the stream upright, from its display matrix.
int upright_rotation(const AVStream* stream) {
    const std::uint8_t* matrix =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix == nullptr) {
        return 0;
    }
    const double counter_clockwise =
        av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counter_clockwise)) {
        return 0;
    }
    int clockwise = static_cast<int>(std::lround(-counter_clockwise / 90.0)) * 90;
    clockwise %= 360;
    return clockwise < 0 ? clockwise + 360 : clockwise;
}

// `result` is already of the turned size.
void rotate(const PixelImage& source, int clockwise, PixelImage& result) {
    const int w = source.width;
    const int h = source.height;
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* in = source.row(y);
        for (int x = 0; x < w; ++x) {
            switch (clockwise) {
                case 90:
                    result.row(x)[h - 1 - y] = in[x];
                    break;
                case 180:
                    result.row(h - 1 - y)[w - 1 - x] = in[x];
                    break;
                default:
                    result.row(w - 1 - x)[y] = in[x];
                    break;
            }
        }
    }
}

// One 8-bit plane shrunk to two thirds of its size on each side (`width` x `height` is the
// target's): bilinear at pixel centres, which at this ratio weighs the two nearest source
// pixels a quarter and three quarters, across and down. One pass of plain arithmetic that the
// compiler turns into vector code, where the converter's general filter costs twice as much.
__attribute__((target_clones("avx2", "default"))) void shrink_plane_to_two_thirds(
    const std::uint8_t* source, int source_stride, std::uint8_t* target, int target_stride,
    int width, int height) {
    for (int y = 0; y < height; ++y) {
        // Row y's centre lies a quarter past source row 3y/2 (y even) or three quarters past
        // the one after it (y odd).
        const std::uint8_t* above =
            source + static_cast<std::ptrdiff_t>(3 * (y / 2) + (y & 1)) * source_stride;
        const std::uint8_t* below = above + source_stride;
        const std::uint16_t up = (y & 1) != 0 ? 1 : 3;
        const std::uint16_t down = 4 - up;
        std::uint8_t* row = target + static_cast<std::ptrdiff_t>(y) * target_stride;
        for (int x = 0; x < width / 2; ++x) {
            const std::uint16_t left = above[3 * x] * up + below[3 * x] * down;
            const std::uint16_t middle = above[3 * x + 1] * up + below[3 * x + 1] * down;
            const std::uint16_t right = above[3 * x + 2] * up + below[3 * x + 2] * down;
            row[2 * x] = static_cast<std::uint8_t>((3 * left + middle + 8) >> 4);
            row[2 * x + 1] = static_cast<std::uint8_t>((middle + 3 * right + 8) >> 4);
        }
    }
}

// Whether every plane of a planar 8-bit 4:2:0 picture of width x height shrinks to exactly two
// thirds at out_w x out_h: a phone's 1080 x 1920 video drawn at 720 x 1280.
bool shrinks_to_two_thirds(AVPixelFormat format, int width, int height, int out_w, int out_h) {
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P) {
        return false;
    }
    auto exact = [](int from, int to) { return to % 2 == 0 && from * 2 == to * 3; };
    auto half = [](int side) { return (side + 1) / 2; };
    return exact(width, out_w) && exact(height, out_h) && exact(half(width), half(out_w)) &&
           exact(half(height), half(out_h));
}

}  // namespace

// Pixels of room past a converted picture (see convert).
constexpr std::size_t conversion_slack = 64;

struct VideoDecoder::State {
    std::unique_ptr<AVFormatContext, ffmpeg::InputCloser> format;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecFreer> codec;
    std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, ffmpeg::FrameFreer> frame{av_frame_alloc()};
    std::unique_ptr<SwsContext, ffmpeg::ScalerFreer> scaler;
    // A frame shrunk in its own pixel format before its colours are converted (see convert).
    std::unique_ptr<SwsContext, ffmpeg::ScalerFreer> shrinker;
    std::unique_ptr<AVFrame, ffmpeg::FrameFreer> shrunk{av_frame_alloc()};
    // The frames handed out come back for the next ones once nobody holds them: a new buffer
    // for every frame would be cleared and faulted in page by page each time.
    render::FramePool frames;
    PixelImage unturned;  // a turned video's frame before its turn
    AVStream* stream = nullptr;
    int rotation = 0;
    std::int64_t duration_ms = 0;
    std::int64_t start_pts = 0;
    std::int64_t default_frame_ms = 40;
    std::int64_t discard_before_ms = -1;  // after a seek: frames ending before this are skipped
    int limit_width = 0;                  // frames are made no larger than this (upright); 0: any
    int limit_height = 0;
    bool input_finished = false;  // no more packets; the decoder is being drained
    bool stream_finished = false;
    bool packet_held = false;       // read but not yet taken by the decoder
    std::int64_t next_time_ms = 0;  // for frames that carry no time of their own

    std::int64_t to_ms(std::int64_t pts) const {
        return av_rescale_q(pts - start_pts, stream->time_base, AVRational{1, 1000});
    }

    // The picture shrunk to out_w x out_h in its own pixel format, through the fast filter (a
    // frame shrunk for the box it is drawn into looks the same through it), or to two thirds
    // by a pass of our own: a smaller picture then has its colours converted, which costs less
    // than converting while scaling. The picture itself when it keeps its size or its format
    // cannot be written.
    const AVFrame* shrink(const AVFrame& picture, int out_w, int out_h) {
        const auto format = static_cast<AVPixelFormat>(picture.format);
        if ((out_w == picture.width && out_h == picture.height) || !sws_isSupportedOutput(format)) {
            return &picture;
        }
        if (shrunk->width != out_w || shrunk->height != out_h || shrunk->format != format) {
            av_frame_unref(shrunk.get());
            shrunk->width = out_w;
            shrunk->height = out_h;
            shrunk->format = format;
            if (av_frame_get_buffer(shrunk.get(), 0) < 0) {
                throw std::runtime_error("video: out of memory for a frame");
            }
        }
        if (shrinks_to_two_thirds(format, picture.width, picture.height, out_w, out_h)) {
            for (int plane = 0; plane < 3; ++plane) {
                const bool chroma = plane > 0;
                shrink_plane_to_two_thirds(picture.data[plane], picture.linesize[plane],
                                           shrunk->data[plane], shrunk->linesize[plane],
                                           chroma ? (out_w + 1) / 2 : out_w,
                                           chroma ? (out_h + 1) / 2 : out_h);
            }
            return shrunk.get();
        }
        shrinker.reset(sws_getCachedContext(shrinker.release(), picture.width, picture.height,
                                            format, out_w, out_h, format, SWS_FAST_BILINEAR,
                                            nullptr, nullptr, nullptr));
        if (!shrinker) {
            return &picture;
        }
        sws_scale(shrinker.get(), picture.data, picture.linesize, 0, picture.height, shrunk->data,
                  shrunk->linesize);
        return shrunk.get();
    }

    // The buffer made `width` x `height` with room for the converter's overrun, keeping its
    // pixels' memory when it had that size before.
    static void make_room(PixelImage& image, int width, int height) {
        const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        if (image.pixels.capacity() < size + conversion_slack) {
            image.pixels.reserve(size + conversion_slack);  // at once, not grown by a copy
        }
        image.width = width;
        image.height = height;
        image.pixels.resize(size + conversion_slack);
    }

    std::shared_ptr<const PixelImage> convert(const AVFrame& picture) {
        // Scaled down within the limit (given upright) while converting, never up.
        const bool turned = rotation % 180 != 0;
        const int stored_limit_w = turned ? limit_height : limit_width;
        const int stored_limit_h = turned ? limit_width : limit_height;
        int out_w = picture.width, out_h = picture.height;
        if (stored_limit_w > 0 && stored_limit_h > 0 &&
            (out_w > stored_limit_w || out_h > stored_limit_h)) {
            const double scale = std::min(static_cast<double>(stored_limit_w) / out_w,
                                          static_cast<double>(stored_limit_h) / out_h);
            out_w = std::max(1, static_cast<int>(std::lround(out_w * scale)));
            out_h = std::max(1, static_cast<int>(std::lround(out_h * scale)));
        }
        const AVFrame* converted = shrink(picture, out_w, out_h);
        // Colours converted at the same size take the converter's fast road.
        const bool scaled = out_w != converted->width || out_h != converted->height;
        scaler.reset(sws_getCachedContext(
            scaler.release(), converted->width, converted->height,
            static_cast<AVPixelFormat>(converted->format), out_w, out_h, AV_PIX_FMT_RGB32,
            scaled ? SWS_FAST_BILINEAR : SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!scaler) {
            throw std::runtime_error("video: cannot convert frames of this pixel format");
        }
        // The converter's vector code writes whole blocks, past the last pixel of a row whose
        // width is not a multiple of its block: the picture gets room for that, then sheds it.
        const bool upright = rotation == 0;
        std::shared_ptr<PixelImage> result =
            upright || !turned ? frames.acquire(out_w, out_h) : frames.acquire(out_h, out_w);
        PixelImage& image = upright ? *result : unturned;
        make_room(image, out_w, out_h);
        std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(image.pixels.data())};
        int strides[4] = {out_w * 4};
        sws_scale(scaler.get(), converted->data, converted->linesize, 0, converted->height, planes,
                  strides);
        image.pixels.resize(static_cast<std::size_t>(out_w) * static_cast<std::size_t>(out_h));
        for (std::uint32_t& pixel : image.pixels) {
            pixel |= 0xFF000000u;  // video is opaque; premultiplied equals straight
        }
        if (!upright) {
            rotate(image, rotation, *result);
        }
        // The picture stands for the whole upright frame, however small it was made.
        result->logical_width = turned ? picture.height : picture.width;
        result->logical_height = turned ? picture.width : picture.height;
        return result;
    }

    // Receives one decoded frame, feeding packets as needed; false at the end of the stream.
    bool receive() {
        while (true) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                return true;
            }
            if (received == AVERROR_EOF || input_finished) {  // drained, or damaged while draining
                stream_finished = true;
                return false;
            }
            feed();  // wants input, or a damaged frame: it goes on with the next packets
        }
    }

    // Hands the decoder its next packet of our stream; one it cannot take yet is kept for later.
    void feed() {
        while (!input_finished) {
            if (!packet_held) {
                if (av_read_frame(format.get(), packet.get()) < 0) {
                    input_finished = true;
                    avcodec_send_packet(codec.get(), nullptr);
                    return;
                }
                if (packet->stream_index != stream->index) {
                    av_packet_unref(packet.get());
                    continue;
                }
                packet_held = true;
            }
            if (avcodec_send_packet(codec.get(), packet.get()) == AVERROR(EAGAIN)) {
                return;  // frames to take out first
            }
            av_packet_unref(packet.get());  // accepted, or damaged and dropped
            packet_held = false;
            return;
        }
    }

    void drop_held_packet() {
        av_packet_unref(packet.get());
        packet_held = false;
    }
};

VideoDecoder::VideoDecoder(const std::string& path) : state_(std::make_unique<State>()) {
    AVFormatContext* opened = nullptr;
    ffmpeg::quiet_library_warnings();
    int result = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        throw std::runtime_error("video: cannot open '" + path +
                                 "': " + ffmpeg::error_text(result));
    }
    state_->format.reset(opened);
    result = avformat_find_stream_info(opened, nullptr);
    if (result < 0) {
        throw std::runtime_error("video: '" + path +
                                 "' is not a readable media file: " + ffmpeg::error_text(result));
    }
    const int index = av_find_best_stream(opened, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0 || (opened->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
        throw std::runtime_error("video: '" + path + "' has no video stream");
    }
    AVStream* stream = opened->streams[index];
    state_->stream = stream;
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
        throw std::runtime_error("video: '" + path + "' uses an unsupported codec (" +
                                 avcodec_get_name(stream->codecpar->codec_id) + ")");
    }
    state_->codec.reset(avcodec_alloc_context3(decoder));
    AVCodecContext* codec = state_->codec.get();
    if (codec == nullptr || avcodec_parameters_to_context(codec, stream->codecpar) < 0) {
        throw std::runtime_error("video: cannot set up the decoder for '" + path + "'");
    }
    codec->thread_count = 2;
    result = avcodec_open2(codec, decoder, nullptr);
    if (result < 0) {
        throw std::runtime_error("video: cannot open the " + std::string(decoder->name) +
                                 " decoder for '" + path + "': " + ffmpeg::error_text(result));
    }
    if (codec->width <= 0 || codec->height <= 0) {
        throw std::runtime_error("video: '" + path + "' has no picture size");
    }
    // Nothing but the chosen stream is read.
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
        if (static_cast<int>(i) != index) {
            opened->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    state_->rotation = upright_rotation(stream);
    state_->start_pts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    if (stream->duration > 0) {
        state_->duration_ms = state_->to_ms(stream->duration + state_->start_pts);
    } else if (opened->duration > 0) {
        state_->duration_ms = av_rescale(opened->duration, 1000, AV_TIME_BASE);
    }
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        state_->default_frame_ms = std::max<std::int64_t>(1, av_rescale(1000, rate.den, rate.num));
    }
}

VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const {
    const int w = state_->codec->width;
    return state_->rotation % 180 == 0 ? w : state_->codec->height;
}

int VideoDecoder::height() const {
    const int h = state_->codec->height;
    return state_->rotation % 180 == 0 ? h : state_->codec->width;
}

void VideoDecoder::set_size_limit(int width, int height) {
    state_->limit_width = std::max(0, width);
    state_->limit_height = std::max(0, height);
}

int VideoDecoder::rotation_degrees() const {
    return state_->rotation;
}

std::int64_t VideoDecoder::duration_ms() const {
    return state_->duration_ms;
}

std::string VideoDecoder::codec_name() const {
    return state_->codec->codec->name;
}

std::optional<DecodedFrame> VideoDecoder::next_frame() {
    State& s = *state_;
    while (!s.stream_finished && s.receive()) {
        AVFrame& picture = *s.frame;
        const std::int64_t pts = picture.best_effort_timestamp;
        const std::int64_t time_ms = pts == AV_NOPTS_VALUE ? s.next_time_ms : s.to_ms(pts);
        std::int64_t duration_ms =
            picture.pkt_duration > 0
                ? av_rescale_q(picture.pkt_duration, s.stream->time_base, {1, 1000})
                : s.default_frame_ms;
        duration_ms = std::max<std::int64_t>(1, duration_ms);
        s.next_time_ms = time_ms + duration_ms;
        if (time_ms + duration_ms <= s.discard_before_ms) {
            av_frame_unref(&picture);
            continue;
        }
        s.discard_before_ms = -1;
        DecodedFrame decoded;
        decoded.image = s.convert(picture);
        decoded.time_ms = time_ms;
        decoded.duration_ms = duration_ms;
        av_frame_unref(&picture);
        return decoded;
    }
    return std::nullopt;
}

void VideoDecoder::seek(std::int64_t time_ms) {
    State& s = *state_;
    time_ms = std::max<std::int64_t>(0, time_ms);
    const std::int64_t target =
        av_rescale_q(time_ms, AVRational{1, 1000}, s.stream->time_base) + s.start_pts;
    // A failed seek (for example in a file without an index) starts again from the beginning.
    if (av_seek_frame(s.format.get(), s.stream->index, target, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(s.format.get(), s.stream->index, s.start_pts, AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(s.codec.get());
    s.drop_held_packet();
    s.next_time_ms = time_ms;
    s.input_finished = false;
    s.stream_finished = false;
    s.discard_before_ms = time_ms;
}

}  // namespace tavo
