#include "platform/audio/audio_clip.hpp"

#include "platform/audio/song_levels.hpp"
#include "platform/media/ffmpeg_handles.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace tavo::audio {
namespace {

using FormatHandle = std::unique_ptr<AVFormatContext, ffmpeg::InputCloser>;
using CodecHandle = std::unique_ptr<AVCodecContext, ffmpeg::CodecFreer>;
using ResamplerHandle = std::unique_ptr<SwrContext, ffmpeg::ResamplerFreer>;

// Decodes one audio stream and converts it into a single growing buffer.
class Decoder {
  public:
    Decoder(const std::string& path, AudioFormat format, double max_seconds)
        : path_(path),
          format_(format),
          max_seconds_(max_seconds),
          limit_samples_(static_cast<std::size_t>(max_seconds * format.sample_rate) *
                         static_cast<std::size_t>(format.channels)) {}

    std::vector<float> run() {
        open();
        std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, ffmpeg::FrameFreer> frame(av_frame_alloc());
        if (!packet || !frame) {
            fail("out of memory");
        }
        int result = 0;
        while ((result = av_read_frame(container_.get(), packet.get())) >= 0) {
            if (packet->stream_index == stream_index_) {
                // Demuxers mark a packet cut short by the end of the file as corrupt.
                last_packet_cut_ = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
                send(packet.get(), frame.get());
            }
            av_packet_unref(packet.get());
        }
        if (result != AVERROR_EOF) {
            fail("read failed (" + ffmpeg::error_text(result) + "); the file may be truncated");
        }
        send(nullptr, frame.get());
        flush_resampler();
        samples_.resize(used_);
        check_complete();
        return std::move(samples_);
    }

  private:
    [[noreturn]] void fail(const std::string& reason) const {
        throw AudioError("cannot decode sound '" + path_ + "': " + reason);
    }

    void open() {
        std::error_code error;
        const auto status = std::filesystem::status(path_, error);
        if (error || !std::filesystem::exists(status)) {
            fail("no such file");
        }
        if (!std::filesystem::is_regular_file(status)) {
            fail("not a regular file");
        }
        file_size_ = std::filesystem::file_size(path_, error);
        if (error || file_size_ == 0) {
            fail("the file is empty");
        }
        AVFormatContext* raw = nullptr;
        ffmpeg::quiet_library_warnings();
        int result = avformat_open_input(&raw, path_.c_str(), nullptr, nullptr);
        if (result < 0) {
            fail("not a readable media file (" + ffmpeg::error_text(result) + ")");
        }
        container_.reset(raw);
        result = avformat_find_stream_info(container_.get(), nullptr);
        if (result < 0) {
            fail("cannot read stream information (" + ffmpeg::error_text(result) + ")");
        }
        const AVCodec* codec = nullptr;
        result = av_find_best_stream(container_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (result == AVERROR_STREAM_NOT_FOUND) {
            fail("the file has no audio stream");
        }
        if (result == AVERROR_DECODER_NOT_FOUND || !codec) {
            fail("unsupported audio codec");
        }
        if (result < 0) {
            fail("no usable audio stream (" + ffmpeg::error_text(result) + ")");
        }
        stream_index_ = result;
        const AVStream* stream = container_->streams[stream_index_];
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_) {
            fail("out of memory");
        }
        result = avcodec_parameters_to_context(codec_.get(), stream->codecpar);
        if (result >= 0) {
            result = avcodec_open2(codec_.get(), codec, nullptr);
        }
        if (result < 0) {
            fail(std::string("cannot open the ") + codec->name + " decoder (" +
                 ffmpeg::error_text(result) + ")");
        }
        expected_seconds_ = expected_duration(stream);
        if (expected_seconds_ > 0) {
            // One buffer for the whole song, a little over the announced length, but never
            // more than the file could plausibly hold or the limit allows (headers can lie).
            const double announced = expected_seconds_ * format_.sample_rate * 1.02 + 4096;
            const double plausible = static_cast<double>(file_size_) * frames_per_byte;
            const double frames =
                std::min({announced, plausible, max_seconds_ * format_.sample_rate});
            samples_.reserve(static_cast<std::size_t>(frames) * format_.channels);
        }
    }

    // The length the container announces, when it knows it from timestamps or headers (not
    // from a bit-rate guess); 0 when unknown.
    double expected_duration(const AVStream* stream) const {
        if (container_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
            return 0;
        }
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
            return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        }
        if (container_->duration > 0 && container_->duration != AV_NOPTS_VALUE) {
            return static_cast<double>(container_->duration) / AV_TIME_BASE;
        }
        return 0;
    }

    void send(const AVPacket* packet, AVFrame* frame) {
        int result = avcodec_send_packet(codec_.get(), packet);
        if (result == AVERROR_INVALIDDATA) {
            // A damaged packet; the decoder resynchronises on the next one.
            ++damaged_packets_;
            return;
        }
        if (result < 0 && result != AVERROR_EOF) {
            fail("decoding failed (" + ffmpeg::error_text(result) + ")");
        }
        while ((result = avcodec_receive_frame(codec_.get(), frame)) >= 0) {
            convert(frame);
            av_frame_unref(frame);
        }
        if (result == AVERROR_INVALIDDATA) {
            ++damaged_packets_;
        } else if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
            fail("decoding failed (" + ffmpeg::error_text(result) + ")");
        }
    }

    void configure_resampler(const AVFrame* frame) {
        AVChannelLayout input_layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            frame->ch_layout.nb_channels <= 0) {
            const int channels = frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                                  : codec_->ch_layout.nb_channels;
            av_channel_layout_default(&input_layout, channels);
        } else if (av_channel_layout_copy(&input_layout, &frame->ch_layout) < 0) {
            fail("out of memory");
        }
        AVChannelLayout output_layout{};
        av_channel_layout_default(&output_layout, format_.channels);
        SwrContext* raw = nullptr;
        int result = swr_alloc_set_opts2(
            &raw, &output_layout, AV_SAMPLE_FMT_FLT, format_.sample_rate, &input_layout,
            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        resampler_.reset(raw);
        if (result >= 0) {
            result = swr_init(resampler_.get());
        }
        av_channel_layout_uninit(&input_layout);
        av_channel_layout_uninit(&output_layout);
        if (result < 0) {
            fail("cannot convert the sample format (" + ffmpeg::error_text(result) + ")");
        }
        input_format_ = frame->format;
        input_rate_ = frame->sample_rate;
        input_channels_ = frame->ch_layout.nb_channels;
    }

    void convert(const AVFrame* frame) {
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0) {
            return;
        }
        if (!resampler_ || frame->format != input_format_ || frame->sample_rate != input_rate_ ||
            frame->ch_layout.nb_channels != input_channels_) {
            if (resampler_) {
                flush_resampler();
            }
            configure_resampler(frame);
        }
        write(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    }

    // Converts straight into the tail of the buffer; `input` null drains the resampler.
    int write(const std::uint8_t** input, int input_frames) {
        const int room = swr_get_out_samples(resampler_.get(), input_frames);
        if (room < 0) {
            fail("sample conversion failed");
        }
        const std::size_t needed = used_ + static_cast<std::size_t>(room) * format_.channels;
        if (needed > limit_samples_) {
            fail("the sound is longer than the limit of " + std::to_string(max_seconds_) + " s");
        }
        if (needed > samples_.size()) {
            if (needed > samples_.capacity()) {
                samples_.reserve(std::max(needed, samples_.capacity() * 3 / 2));
            }
            // Grow the written part a piece at a time; the reserve may be generous.
            samples_.resize(std::min(samples_.capacity(), needed + growth_step));
        }
        auto* output = reinterpret_cast<std::uint8_t*>(samples_.data() + used_);
        const int written = swr_convert(resampler_.get(), &output, room, input, input_frames);
        if (written < 0) {
            fail("sample conversion failed (" + ffmpeg::error_text(written) + ")");
        }
        used_ += static_cast<std::size_t>(written) * format_.channels;
        return written;
    }

    void flush_resampler() {
        if (!resampler_) {
            return;
        }
        while (write(nullptr, 0) > 0) {
        }
    }

    void check_complete() const {
        const double decoded = static_cast<double>(used_ / format_.channels) /
                               static_cast<double>(format_.sample_rate);
        if (used_ == 0) {
            fail(damaged_packets_ > 0 ? "the audio data is damaged" : "the sound has no samples");
        }
        if (last_packet_cut_) {
            fail("the file is truncated: its last packet is cut short");
        }
        // A cut file still announces its full length in its headers.
        if (expected_seconds_ > 0 && decoded < expected_seconds_ * 0.95 - 0.05) {
            fail("the file is truncated: " + std::to_string(decoded) + " s decoded of " +
                 std::to_string(expected_seconds_) + " s");
        }
    }

    // Low-rate speech codecs reach about 64 sample frames per file byte.
    static constexpr double frames_per_byte = 64;
    static constexpr std::size_t growth_step = 1 << 20;

    std::string path_;
    AudioFormat format_;
    double max_seconds_;
    std::size_t limit_samples_;
    std::uintmax_t file_size_ = 0;
    FormatHandle container_;
    CodecHandle codec_;
    ResamplerHandle resampler_;
    int stream_index_ = -1;
    int input_format_ = -1;
    int input_rate_ = 0;
    int input_channels_ = 0;
    double expected_seconds_ = 0;
    int damaged_packets_ = 0;
    bool last_packet_cut_ = false;
    std::vector<float> samples_;
    std::size_t used_ = 0;
};

}  // namespace

AudioClip::AudioClip(std::string name, AudioFormat format, std::vector<float> samples)
    : name_(std::move(name)), format_(format), samples_(std::move(samples)) {
    if (format_.sample_rate <= 0 || format_.channels <= 0) {
        throw AudioError("audio clip '" + name_ + "': sample rate and channels must be positive");
    }
    if (samples_.size() % static_cast<std::size_t>(format_.channels) != 0) {
        throw AudioError("audio clip '" + name_ + "': sample count is not a multiple of " +
                         std::to_string(format_.channels) + " channels");
    }
    levels_ = measure_song_levels(samples_, format_);
}

AudioClip AudioClip::decode_file(const std::string& path, AudioFormat format, double max_seconds) {
    if (format.sample_rate <= 0 || format.channels <= 0 || format.channels > 8) {
        throw AudioError("cannot decode sound '" + path + "': unsupported output format");
    }
    if (!(max_seconds > 0) || max_seconds > 24 * 3600) {
        throw AudioError("cannot decode sound '" + path + "': length limit out of range");
    }
    Decoder decoder(path, format, max_seconds);
    std::vector<float> samples = decoder.run();
    return AudioClip(std::filesystem::path(path).stem().string(), format, std::move(samples));
}

}  // namespace tavo::audio
