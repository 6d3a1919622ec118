/*
 * Turns an audio file into interleaved float samples at a chosen rate and channel count, or just
 * measures its length. decode_file checks its arguments and runs a Decoder, which opens the file,
 * scans the packets for length and truncation, then opens it again to decode. Decoded frames pass
 * through the resampler straight into the tail of one buffer, where the part inside the span is
 * kept. The resulting AudioClip checks the sample count and measures the levels. Bad input and
 * library failures surface as AudioError.
 */
#include "platform/audio/audio_clip.hpp"

#include "platform/audio/song_levels.hpp"
#include "platform/media/ffmpeg_handles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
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

// Seconds for a message: "10800 s", "9.3 s".
std::string seconds_text(double seconds) {
    // The ending is tested after rounding, so 9.96 becomes "10.0" and is shown as "10 s".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    std::string shown = text;
    if (shown.ends_with(".0")) {
        shown.resize(shown.size() - 2);
    }
    return shown + " s";
}

// Reads one audio stream twice: first its packets without decoding them (the length, a cut
// end, the limit), then decoded and converted, keeping only the span into one buffer.
class Decoder {
  public:
    // frames_at reads format_ and max_seconds_, so those members must stay declared before first_
    // and last_. A limit of 600 s at 48000 Hz gives 28,800,000 for max_frames_. A span end of 0
    // means the sound's end, held as the largest integer.
    Decoder(const std::string& path, AudioFormat format, double max_seconds, AudioSpan span)
        : path_(path),
          format_(format),
          max_seconds_(max_seconds),
          max_frames_(static_cast<std::int64_t>(max_seconds * format.sample_rate)),
          first_(frames_at(span.start)),
          last_(span.end > 0 ? frames_at(span.end) : std::numeric_limits<std::int64_t>::max()) {}

    // The length in seconds by the packets (by the header when they carry no timestamps).
    double probe() {
        // open_file sets expected_seconds_, which the two checks after it compare against.
        open_file();
        check_announced_length();
        scan_packets();
        return scanned_seconds_ > 0 ? scanned_seconds_ : expected_seconds_;
    }

    std::vector<float> run() {
        const double length = probe();
        const double start = static_cast<double>(first_) / format_.sample_rate;
        // With no known length this test is skipped, and check_complete catches a late start after
        // decoding.
        if (first_ > 0 && length > 0 && start >= length) {
            fail("the span from " + seconds_text(start) + " starts past the sound's end at " +
                 seconds_text(length));
        }
        open_file();  // from the start again, now decoding
        open_decoder();
        reserve(length);
        decode();
        // Cuts off the scratch space that write grew past the kept samples. The counters are not
        // reset afterwards, so a Decoder serves one run.
        samples_.resize(used_);
        check_complete();
        return std::move(samples_);
    }

    // Where the kept samples start in the file, and the file's whole length (sample frames).
    std::int64_t first_kept() const { return first_; }
    std::int64_t file_length() const {
        // The count of converted frames is used when decoding went to the end. After an early stop
        // the scan stands in: 2.5 s at 48000 Hz gives 120000.
        return reached_end_ ? produced_ : std::llround(scanned_seconds_ * format_.sample_rate);
    }

  private:
    [[noreturn]] void fail(const std::string& reason) const { throw AudioError(path_, reason); }

    // A time in sample frames; past the limit it no longer matters how far.
    std::int64_t frames_at(double seconds) const {
        // Clamping before the multiplication keeps the rounded value in range. With a limit of 10
        // s, a time of 1e12 s becomes 11 s, or 528000 frames at 48000 Hz, still past the limit.
        return std::llround(std::clamp(seconds, 0.0, max_seconds_ + 1) * format_.sample_rate);
    }

    void open_file() {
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
        // Closes the container of the previous pass before the next one opens.
        container_.reset();
        AVFormatContext* raw = nullptr;
        ffmpeg::quiet_library_warnings();
        int result = avformat_open_input(&raw, path_.c_str(), nullptr, nullptr);
        if (result < 0) {
            fail("not a readable media file (" + ffmpeg::error_text(result) + ")");
        }
        // Ownership is taken after success only; on failure avformat_open_input has freed the
        // context itself.
        container_.reset(raw);
        result = avformat_find_stream_info(container_.get(), nullptr);
        if (result < 0) {
            fail("cannot read stream information (" + ffmpeg::error_text(result) + ")");
        }
        // Returns the stream index and also fills codec_type_, which open_decoder needs later.
        result = av_find_best_stream(container_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec_type_, 0);
        if (result == AVERROR_STREAM_NOT_FOUND) {
            fail("the file has no audio stream");
        }
        if (result == AVERROR_DECODER_NOT_FOUND || !codec_type_) {
            fail("unsupported audio codec");
        }
        if (result < 0) {
            fail("no usable audio stream (" + ffmpeg::error_text(result) + ")");
        }
        stream_index_ = result;
        expected_seconds_ = expected_duration(container_->streams[stream_index_]);
    }

    // A length over the limit in a header the file's size bears out is refused at once.
    void check_announced_length() const {
        // With a limit of 600 s, a header announcing 1000 s at 48000 Hz means 48,000,000 frames,
        // so the file must have at least 750,000 bytes for the claim to count. A smaller file goes
        // on to the packet scan, which measures the length itself.
        const double frames = expected_seconds_ * format_.sample_rate;
        if (expected_seconds_ > max_seconds_ &&
            frames <= static_cast<double>(file_size_) * frames_per_byte) {
            fail("the sound lasts " + seconds_text(expected_seconds_) +
                 ", longer than the limit of " + seconds_text(max_seconds_));
        }
    }

    // Reads every packet without decoding: where the sound ends, whether the file is cut.
    void scan_packets() {
        std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
        if (!packet) {
            fail("out of memory");
        }
        const AVStream* stream = container_->streams[stream_index_];
        // Timestamps may start above zero; subtracting the start makes the length count from the
        // first sample.
        const std::int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        const double unit = av_q2d(stream->time_base);
        bool any = false;
        bool last_cut = false;
        int result = 0;
        while ((result = av_read_frame(container_.get(), packet.get())) >= 0) {
            if (packet->stream_index == stream_index_) {
                any = true;
                // Demuxers mark a packet cut short by the end of the file as corrupt.
                last_cut = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
                if (packet->pts != AV_NOPTS_VALUE) {
                    const auto end =
                        packet->pts - origin + std::max<std::int64_t>(packet->duration, 0);
                    // The maximum keeps the furthest end even if a later packet ends earlier. With
                    // a unit of 1/48000, a packet at 96000 lasting 1024 ends at 97024, about 2.02
                    // s.
                    scanned_seconds_ = std::max(scanned_seconds_, static_cast<double>(end) * unit);
                }
            }
            av_packet_unref(packet.get());
            // Tested inside the loop so that an overlong file is refused without reading the rest
            // of it.
            if (scanned_seconds_ > max_seconds_) {
                fail("the sound is longer than the limit of " + seconds_text(max_seconds_));
            }
        }
        if (result != AVERROR_EOF) {
            fail("read failed (" + ffmpeg::error_text(result) + "); the file may be truncated");
        }
        if (!any) {
            fail("the sound has no samples");
        }
        if (last_cut) {
            fail("the file is truncated: its last packet is cut short");
        }
        // A cut file still announces its full length in its headers.
        if (expected_seconds_ > 0 && scanned_seconds_ > 0 && cut_short(scanned_seconds_)) {
            fail("the file is truncated: it ends at " + seconds_text(scanned_seconds_) +
                 " of the " + seconds_text(expected_seconds_) + " its header announces");
        }
    }

    // Leaves a margin of 5 percent and 0.05 s for inexact headers. An announced 100 s counts as
    // cut below 94.95 s, and 1 s below 0.9 s. Below about 0.053 s the threshold is negative and
    // nothing counts as cut.
    bool cut_short(double seconds) const { return seconds < expected_seconds_ * 0.95 - 0.05; }

    void open_decoder() {
        const AVStream* stream = container_->streams[stream_index_];
        codec_.reset(avcodec_alloc_context3(codec_type_));
        if (!codec_) {
            fail("out of memory");
        }
        // The stream's parameters must be in the context before it is opened, since many codecs
        // need their setup data to start.
        int result = avcodec_parameters_to_context(codec_.get(), stream->codecpar);
        if (result >= 0) {
            result = avcodec_open2(codec_.get(), codec_type_, nullptr);
        }
        if (result < 0) {
            fail(std::string("cannot open the ") + codec_type_->name + " decoder (" +
                 ffmpeg::error_text(result) + ")");
        }
    }

    // One buffer for the span, a little over the length the packets or the header give, but
    // never more than the file could plausibly hold or the limit allows (headers can lie).
    void reserve(double length) {
        // Without a length there is nothing to size by, and write grows the buffer as it goes.
        if (length <= 0) {
            return;
        }
        // Ten seconds at 48000 Hz give 480000 frames, and with the 2 percent and 4096 extra,
        // 493696.
        const double announced = length * format_.sample_rate * 1.02 + 4096;
        const double plausible = static_cast<double>(file_size_) * frames_per_byte;
        // All four are positions in the whole sound, so the span's start is taken off below. If
        // that ten-second sound is cut from 2 s to 5 s, and size and limit allow, the end is
        // 240000; less 96000 and plus 65536 it makes 209536 frames.
        const double end = std::min(
            {announced, plausible, static_cast<double>(max_frames_), static_cast<double>(last_)});
        // Each write needs room for a whole converted packet past what is kept: without it the
        // buffer would grow by half again for the span's last packet.
        const double frames = end - static_cast<double>(first_) + packet_room;
        if (frames > packet_room) {
            samples_.reserve(static_cast<std::size_t>(frames) * format_.channels);
        }
    }

    void decode() {
        std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, ffmpeg::FrameFreer> frame(av_frame_alloc());
        if (!packet || !frame) {
            fail("out of memory");
        }
        int result = 0;
        while ((result = av_read_frame(container_.get(), packet.get())) >= 0) {
            if (packet->stream_index == stream_index_) {
                send(packet.get(), frame.get());
            }
            av_packet_unref(packet.get());
            // Without timestamps the scan gave no length, so decoding goes on to the end to count
            // the frames for file_length.
            if (produced_ >= last_ && scanned_seconds_ > 0) {
                return;  // past the span; the scan gave the file's length
            }
        }
        if (result != AVERROR_EOF) {
            fail("read failed (" + ffmpeg::error_text(result) + "); the file may be truncated");
        }
        // A null packet makes the codec give up the frames it still holds. They go into the
        // resampler, so it has to be flushed after this and not before.
        send(nullptr, frame.get());
        flush_resampler();
        // Set on this path alone. It lets check_complete judge truncation and file_length trust
        // produced_.
        reached_end_ = true;
    }

    // The length the container announces, when it knows it from timestamps or headers (not
    // from a bit-rate guess); 0 when unknown.
    double expected_duration(const AVStream* stream) const {
        if (container_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
            return 0;
        }
        // The chosen stream's own duration comes first, in its time base; the container's covers
        // the whole file and counts microseconds, so 2,500,000 is 2.5 s.
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
            return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        }
        if (container_->duration > 0 && container_->duration != AV_NOPTS_VALUE) {
            return static_cast<double>(container_->duration) / AV_TIME_BASE;
        }
        return 0;
    }

    void send(const AVPacket* packet, AVFrame* frame) {
        // The loop below takes out frames until the codec asks for more, so the codec has room for
        // the next packet. A send that still reports EAGAIN is treated as a failure.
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
        // EAGAIN means the codec wants another packet, and EOF that it is drained; both end this
        // call normally. Invalid data is counted so that an empty result can be blamed on damage.
        if (result == AVERROR_INVALIDDATA) {
            ++damaged_packets_;
        } else if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
            fail("decoding failed (" + ffmpeg::error_text(result) + ")");
        }
    }

    void configure_resampler(const AVFrame* frame) {
        AVChannelLayout input_layout{};
        // Some files give a channel count without saying which speaker each channel feeds. The
        // default layout for that count is used then, with the codec's count if the frame has
        // none.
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
        // Taken over before the result is checked, so a failed setup is freed too. The resampler
        // from an earlier format goes at the same moment.
        resampler_.reset(raw);
        if (result >= 0) {
            result = swr_init(resampler_.get());
        }
        // A layout can own memory, so both are released before the failure below can throw.
        av_channel_layout_uninit(&input_layout);
        av_channel_layout_uninit(&output_layout);
        if (result < 0) {
            fail("cannot convert the sample format (" + ffmpeg::error_text(result) + ")");
        }
        // Remembered so that convert can tell when a later frame arrives in another shape.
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
            // The old resampler may still hold delayed frames. Draining it before it is replaced
            // keeps them, and keeps them in order.
            if (resampler_) {
                flush_resampler();
            }
            configure_resampler(frame);
        }
        // extended_data reaches the planes of planar sound beyond the eight that data has room
        // for.
        write(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    }

    // Converts straight into the tail of the buffer and keeps what lies in the span; `input`
    // null drains the resampler.
    int write(const std::uint8_t** input, int input_frames) {
        // An upper bound on the frames this call can give, counting those the resampler holds back
        // from earlier input.
        const int room = swr_get_out_samples(resampler_.get(), input_frames);
        if (room < 0) {
            fail("sample conversion failed");
        }
        // Tested with the bound before converting, so produced_ cannot pass max_frames_.
        if (produced_ + room > max_frames_) {
            fail("the sound is longer than the limit of " + seconds_text(max_seconds_));
        }
        // Counted in floats, not frames: used_ already includes the channels.
        const std::size_t needed = used_ + static_cast<std::size_t>(room) * format_.channels;
        if (needed > samples_.size()) {
            if (needed > samples_.capacity()) {
                // Growing by at least half keeps the number of copies low when the length was
                // unknown or too small.
                samples_.reserve(std::max(needed, samples_.capacity() * 3 / 2));
            }
            // Grow the written part a piece at a time; the reserve may be generous.
            samples_.resize(std::min(samples_.capacity(), needed + growth_step));
        }
        // Taken after the resize, which may have moved the buffer. The output format is
        // interleaved, so one pointer serves all channels.
        auto* output = reinterpret_cast<std::uint8_t*>(samples_.data() + used_);
        const int written = swr_convert(resampler_.get(), &output, room, input, input_frames);
        if (written < 0) {
            fail("sample conversion failed (" + ffmpeg::error_text(written) + ")");
        }
        keep(written);
        return written;
    }

    // Of the `written` frames just converted at the tail, keeps the part inside the span.
    void keep(int written) {
        // Both bounds are relative to this batch. With a span from 1000 to 5000, 512 frames
        // produced and 1024 written, from is 488 and to is 1024, so 536 frames are kept.
        const std::int64_t from = std::clamp<std::int64_t>(first_ - produced_, 0, written);
        const std::int64_t to = std::clamp<std::int64_t>(last_ - produced_, 0, written);
        produced_ += written;
        // used_ stays put, so the next write lands on top of these unwanted frames.
        if (to <= from) {
            return;
        }
        const auto channels = static_cast<std::size_t>(format_.channels);
        const auto tail = samples_.begin() + static_cast<std::ptrdiff_t>(used_);
        if (from > 0) {
            // Moves the kept part down over the frames before the span. The ranges may overlap,
            // which a forward copy allows because the target starts first.
            std::copy(tail + static_cast<std::ptrdiff_t>(from * format_.channels),
                      tail + static_cast<std::ptrdiff_t>(to * format_.channels), tail);
        }
        used_ += static_cast<std::size_t>(to - from) * channels;
    }

    void flush_resampler() {
        if (!resampler_) {
            return;
        }
        // Each call drains through write, so the last frames obey the limit and the span like the
        // others. Zero frames means the resampler is empty.
        while (write(nullptr, 0) > 0) {
        }
    }

    void check_complete() const {
        if (used_ == 0) {
            // Frames were converted but none fell inside the span, so its start lies beyond the
            // decoded sound.
            if (produced_ > 0) {
                fail("the span from " + seconds_text(seconds(first_)) +
                     " starts past the sound's end at " + seconds_text(seconds(produced_)));
            }
            fail(damaged_packets_ > 0 ? "the audio data is damaged" : "the sound has no samples");
        }
        // After an early stop produced_ is short on purpose, so the comparison is made only when
        // the end was reached.
        if (reached_end_ && expected_seconds_ > 0 && cut_short(seconds(produced_))) {
            fail("the file is truncated: " + seconds_text(seconds(produced_)) + " decoded of " +
                 seconds_text(expected_seconds_));
        }
    }

    double seconds(std::int64_t frames) const {
        return static_cast<double>(frames) / format_.sample_rate;
    }

    // Low-rate speech codecs reach about 64 sample frames per file byte.
    static constexpr double frames_per_byte = 64;
    // In floats: 1,048,576 of them are 4 MB, or about 10.9 s of stereo at 48000 Hz.
    static constexpr std::size_t growth_step = 1 << 20;
    // More sample frames than one packet of any codec converts to (FLAC's largest block).
    static constexpr double packet_room = 1 << 16;

    std::string path_;
    AudioFormat format_;
    double max_seconds_;
    std::int64_t max_frames_;
    std::int64_t first_;  // the span, in sample frames of the decoded file
    // Exclusive: the frame at last_ is not kept.
    std::int64_t last_;
    std::uintmax_t file_size_ = 0;
    FormatHandle container_;
    const AVCodec* codec_type_ = nullptr;
    CodecHandle codec_;
    ResamplerHandle resampler_;
    int stream_index_ = -1;
    int input_format_ = -1;
    int input_rate_ = 0;
    int input_channels_ = 0;
    double expected_seconds_ = 0;
    double scanned_seconds_ = 0;  // where the last packet ends; 0 without timestamps
    int damaged_packets_ = 0;
    std::vector<float> samples_;
    // Floats kept so far. Elements of samples_ from here on are scratch space for the next
    // conversion.
    std::size_t used_ = 0;
    std::int64_t produced_ = 0;  // frames converted so far, kept or not
    bool reached_end_ = false;
};

}  // namespace

AudioClip::AudioClip(std::string name, AudioFormat format, std::vector<float> samples)
    : name_(std::move(name)), format_(format), samples_(std::move(samples)) {
    // Comes before the remainder below, which would divide by zero channels.
    if (format_.sample_rate <= 0 || format_.channels <= 0) {
        throw AudioError("audio clip '" + name_ + "': sample rate and channels must be positive");
    }
    if (samples_.size() % static_cast<std::size_t>(format_.channels) != 0) {
        throw AudioError("audio clip '" + name_ + "': sample count is not a multiple of " +
                         std::to_string(format_.channels) + " channels");
    }
    // Reads the member, because the parameter of the same purpose has been moved from. For a clip
    // cut to a span, the levels describe the span and not the whole file.
    levels_ = measure_song_levels(samples_, format_);
}

AudioClip::AudioClip(std::string name, AudioFormat format, std::vector<float> samples,
                     std::int64_t first_sample, std::int64_t file_length)
    : AudioClip(std::move(name), format, std::move(samples)) {
    first_sample_ = first_sample;
    file_length_ = file_length;
}

namespace {

void check_limit(const std::string& path, double max_seconds) {
    // Written as a negation so that NaN is refused as well; infinity fails the second test.
    if (!(max_seconds > 0) || max_seconds > 24 * 3600) {
        throw AudioError(path, "length limit out of range");
    }
}

}  // namespace

AudioClip AudioClip::decode_file(const std::string& path, AudioFormat format, double max_seconds,
                                 AudioSpan span) {
    if (format.sample_rate <= 0 || format.channels <= 0 || format.channels > 8) {
        throw AudioError(path, "unsupported output format");
    }
    check_limit(path, max_seconds);
    // An end of 0 or less means up to the sound's end, so 5 to 0 is accepted while 5 to 5 is
    // refused. Infinite and NaN times must stop here, before the Decoder turns them into frame
    // counts.
    if (!std::isfinite(span.start) || !std::isfinite(span.end) || span.start < 0 ||
        (span.end > 0 && span.end <= span.start)) {
        throw AudioError(path, "the span from " + seconds_text(span.start) + " to " +
                                   seconds_text(span.end) + " is not a part of a sound");
    }
    Decoder decoder(path, format, max_seconds, span);
    // Runs in its own statement because file_length has its answer only afterwards, and the order
    // in which call arguments are evaluated is not fixed.
    std::vector<float> samples = decoder.run();
    // The clip is named after the file without folder and extension: "songs/intro.ogg" becomes
    // "intro".
    return AudioClip(std::filesystem::path(path).stem().string(), format, std::move(samples),
                     decoder.first_kept(), decoder.file_length());
}

double AudioClip::probe_file(const std::string& path, double max_seconds) {
    check_limit(path, max_seconds);
    // Opens no codec and converts nothing. The default format serves just the frame arithmetic of
    // the limit check, and the default span is not consulted.
    return Decoder(path, {}, max_seconds, {}).probe();
}

}  // namespace tavo::audio
