/*
 * Records pictures and sound into an MP4 file through FFmpeg, off the caller's thread. Commits go
 * into two bounded queues; a picture worker and, when there is sound, a sound worker take from
 * them and feed one shared container. After finish() the picture worker drains its queue, joins
 * the sound worker, flushes both encoders and renames the temporary file to the output path. The
 * result then waits until poll() or wait() hands it to the callback on the calling thread. One
 * mutex and one condition variable guard the queues, the flags and the result, and the first
 * failure is the one reported.
 */
#include "platform/record/mp4_recorder.hpp"

#include "platform/files/file_writing.hpp"
#include "platform/files/unique_name.hpp"
#include "platform/media/ffmpeg_handles.hpp"
#include "platform/record/yuv_conversion.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace tavo {
namespace {

// FFmpeg reports errors as negative numbers, so zero and positive results pass;
// avformat_write_header, for one, may return 1 on success.
void check(int result, const std::string& what) {
    if (result < 0) {
        throw std::runtime_error("recorder: " + what + ": " + ffmpeg::error_text(result));
    }
}

// Ticks of 1/90000 s give whole steps at common rates: 3000 per frame at 30 frames a second, 1500
// at 60.
constexpr AVRational video_time_base{1, 90000};
constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;

}  // namespace

// Everything FFmpeg: encoders and the container. The picture worker uses the video encoder, the
// sound worker the audio one; both write into the container under `muxer`. At the end the
// picture worker alone flushes both.
struct Mp4Recorder::Encoder {
    // Declared first and so destroyed last, after the codecs, frames and packets below.
    std::unique_ptr<AVFormatContext, ffmpeg::OutputCloser> output;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecFreer> video;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecFreer> audio;
    // Both streams belong to `output` and must not be freed here; audio_stream stays null in a
    // recording without sound.
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    std::unique_ptr<AVFrame, ffmpeg::FrameFreer> picture{av_frame_alloc()};
    std::unique_ptr<AVFrame, ffmpeg::FrameFreer> sound{av_frame_alloc()};
    // One packet per worker: both may be receiving encoded data at the same moment, and the lock
    // is taken only for the write.
    std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet{av_packet_alloc()};
    std::unique_ptr<AVPacket, ffmpeg::PacketFreer> sound_packet{av_packet_alloc()};
    // An AVFormatContext must not be written from two threads at once. The encoders need no lock,
    // since each is used by a single worker until the sound worker has been joined.
    std::mutex muxer;
    int width = 0;
    int height = 0;
    int channels = 0;
    int sample_rate = 0;
    // All channels hold the same number of samples, so pending[0] speaks for all of them. Between
    // calls samples_placed equals audio_pts plus that number.
    std::vector<std::vector<float>> pending;  // per channel: samples not yet encoded
    std::int64_t samples_placed = 0;          // track position after the pending samples
    std::int64_t audio_pts = 0;               // position of the first pending sample
    // Starting at -1 lets the first picture have time 0.
    std::int64_t last_video_pts = -1;
    std::int64_t frames_written = 0;
    std::string final_path;  // what a failed write names

    // A call that writes to the file: a full disk is told as such.
    void check_written(int result, const std::string& what) {
        // The message names the final path, because the temporary one would mean nothing to the
        // user.
        if (ffmpeg::out_of_space(result, output.get())) {
            throw std::runtime_error("recorder: " + no_space_message(final_path));
        }
        check(result, what);
    }

    // The order matters: the encoders read the container's flags, the tracks must exist before the
    // header is written, and the header needs the opened file. Any step may throw, and the
    // constructor then drops the whole encoder.
    void open(const Mp4RecorderSettings& settings, const std::string& path) {
        final_path = settings.output_path;
        width = settings.width;
        height = settings.height;
        AVFormatContext* context = nullptr;
        // The format is given by name, so it does not depend on the extension of the temporary
        // path.
        check(avformat_alloc_output_context2(&context, nullptr, "mp4", path.c_str()),
              "cannot set up an MP4 file");
        output.reset(context);
        open_video(settings);
        if (settings.audio_sample_rate > 0) {
            open_audio(settings);
        }
        check(avio_open(&context->pb, path.c_str(), AVIO_FLAG_WRITE),
              "cannot write '" + path + "'");
        AVDictionary* options = nullptr;
        // With faststart the trailer step moves the index to the front of the file, so playback
        // can start before the whole file is read. It costs a second pass over the data at the
        // end.
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int written = avformat_write_header(context, &options);
        // Freed before the result is checked, because the check may throw and the dictionary has
        // no owner.
        av_dict_free(&options);
        check_written(written, "cannot start the MP4 file");
    }

    void open_video(const Mp4RecorderSettings& settings) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr) {
            throw std::runtime_error("recorder: the H.264 encoder libx264 is not available");
        }
        video.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *video;
        c.width = settings.width;
        c.height = settings.height;
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        c.time_base = video_time_base;
        c.framerate = AVRational{settings.frame_rate, 1};
        c.bit_rate = settings.bit_rate;
        // The interval is counted in frames at the nominal rate: 2 s at 30 gives 60. A very short
        // one, such as 0.01 s, rounds to 0 and is raised to 1.
        c.gop_size = std::max(1, static_cast<int>(std::lround(settings.key_frame_interval_seconds *
                                                              settings.frame_rate)));
        c.thread_count = 0;  // as many as the cores the process may use
        // MP4 keeps the codec's parameter sets in the file header rather than in the packets. The
        // flag works only if set before the codec is opened.
        if (output->oformat->flags & AVFMT_GLOBALHEADER) {
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        // superfast: on two cores it encodes 720x1280 at about 150 frames a second, against 83
        // for veryfast, which would leave no time to draw the frames five times faster than
        // they play. It keeps what shows at these bit rates (CABAC, the deblocking filter,
        // B-frames, adaptive quantisation, weighted prediction) and gives up the finer motion
        // search and macroblock tree; ultrafast would drop CABAC and deblocking, which shows.
        av_opt_set(c.priv_data, "preset", video_preset, 0);
        // No look-ahead beyond the B-frames (the preset's own choice): x264 holds fewer frames.
        av_opt_set_int(c.priv_data, "rc-lookahead", video_lookahead_frames, 0);
        check(avcodec_open2(&c, codec, nullptr), "cannot open the H.264 encoder");
        video_stream = avformat_new_stream(output.get(), nullptr);
        if (video_stream == nullptr) {
            throw std::runtime_error("recorder: cannot add the video track");
        }
        // Copied after the codec is opened, since opening it produces the header data that the
        // track needs.
        check(avcodec_parameters_from_context(video_stream->codecpar, &c), "video track");
        video_stream->time_base = c.time_base;
        video_stream->avg_frame_rate = c.framerate;
        // Format and size must be set before the buffer is requested, as they determine its
        // planes. This one frame is then reused for all pictures.
        picture->format = c.pix_fmt;
        picture->width = c.width;
        picture->height = c.height;
        check(av_frame_get_buffer(picture.get(), 0), "cannot allocate a picture");
    }

    void open_audio(const Mp4RecorderSettings& settings) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (codec == nullptr) {
            throw std::runtime_error("recorder: no AAC encoder is available");
        }
        channels = settings.channel_count;
        sample_rate = settings.audio_sample_rate;
        audio.reset(avcodec_alloc_context3(codec));
        AVCodecContext& c = *audio;
        // Planar float, one plane per channel, which is the layout `pending` already has.
        c.sample_fmt = AV_SAMPLE_FMT_FLTP;
        c.sample_rate = sample_rate;
        av_channel_layout_default(&c.ch_layout, channels);
        // 64 kbit/s per channel up to 320 kbit/s: stereo gets 128000, five channels reach the
        // limit and six stay at it.
        c.bit_rate = std::min<std::int64_t>(320000, 64000LL * channels);
        // One tick is one sample, so audio_pts can be a plain sample count.
        c.time_base = AVRational{1, sample_rate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER) {
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(&c, codec, nullptr), "cannot open the AAC encoder");
        audio_stream = avformat_new_stream(output.get(), nullptr);
        if (audio_stream == nullptr) {
            throw std::runtime_error("recorder: cannot add the audio track");
        }
        check(avcodec_parameters_from_context(audio_stream->codecpar, &c), "audio track");
        audio_stream->time_base = c.time_base;
        pending.assign(static_cast<std::size_t>(channels), {});
    }

    // Takes out everything the encoder has ready. It runs after each send, so the encoder has room
    // for the next frame; one frame in may give no packet or several out.
    void write_packets(AVCodecContext& codec, AVStream& stream, AVPacket& out) {
        while (true) {
            const int received = avcodec_receive_packet(&codec, &out);
            // EAGAIN means the encoder wants more input, EOF that it has been flushed to the end;
            // neither is a failure.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            check(received, "encoding failed");
            // Writing the header may change a stream's time base, so times are converted from the
            // codec's base and not assumed equal.
            av_packet_rescale_ts(&out, codec.time_base, stream.time_base);
            out.stream_index = stream.index;
            // Held for one packet at a time, so the other worker can write in between. The write
            // takes over the packet's data and leaves the packet blank for the next round.
            std::lock_guard lock(muxer);
            check_written(av_interleaved_write_frame(output.get(), &out),
                          "cannot write the recording");
        }
    }

    // Converts the frame and lets it go before x264 encodes it: the drawing has it back for
    // the next frame while this one is being encoded.
    void add_frame(std::shared_ptr<const PixelImage>& image, std::int64_t timestamp_ns) {
        // x264 may still refer to the buffer of an earlier picture. In that case this call gives
        // the frame a new buffer, so the plane pointers must be read after it.
        check(av_frame_make_writable(picture.get()), "cannot reuse the picture");
        const YuvPlanes planes{picture->data[0],     picture->linesize[0], picture->data[1],
                               picture->linesize[1], picture->data[2],     picture->linesize[2]};
        convert_to_yuv420(image->pixels.data(), static_cast<std::size_t>(image->width), width,
                          height, planes);
        image.reset();
        // Rounded to the nearest tick: 33,333,333 ns becomes 3000. A second frame with the same
        // stamp gets 3001, and a negative stamp on the first frame becomes 0.
        std::int64_t pts = av_rescale(timestamp_ns, video_time_base.den, nanoseconds_per_second);
        pts = std::max(pts, last_video_pts + 1);  // the encoder needs strictly rising times
        last_video_pts = pts;
        picture->pts = pts;
        check(avcodec_send_frame(video.get(), picture.get()), "encoding failed");
        write_packets(*video, *video_stream, *packet);
        ++frames_written;
    }

    void add_audio(const std::vector<float>& interleaved, std::int64_t timestamp_ns) {
        if (!audio) {
            return;
        }
        // The block's start as a sample position. Within a twentieth of a second of the track's
        // end, 2400 samples at 48000 Hz, the block is simply appended, so small jitter in the
        // stamps causes neither gaps nor cuts.
        const std::int64_t target = av_rescale(timestamp_ns, sample_rate, nanoseconds_per_second);
        if (target + sample_rate / 20 < samples_placed) {
            // Stamped well before the end of the track: sound that went on while the clock was
            // paused. Keeping it would push the sound out of step with the pictures.
            return;
        }
        if (target > samples_placed + sample_rate / 20) {
            // The source was silent or late: keep the track in time with the pictures.
            std::int64_t gap = target - samples_placed;
            // Silence goes in by pieces of at most one encoder frame and is encoded at once, so a
            // long pause never builds up in memory. With frames of 1024, a gap of 48000 takes 46
            // full pieces and one of 896.
            while (gap > 0) {
                const std::int64_t piece = std::min<std::int64_t>(gap, audio->frame_size);
                for (auto& channel : pending) {
                    channel.insert(channel.end(), static_cast<std::size_t>(piece), 0.0f);
                }
                samples_placed += piece;
                gap -= piece;
                encode_pending(false);
            }
        }
        const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
        // Splits the interleaved block by channel: in stereo, channel 1 takes the values at 1, 3,
        // 5 and so on.
        for (int channel = 0; channel < channels; ++channel) {
            std::vector<float>& out = pending[static_cast<std::size_t>(channel)];
            for (std::size_t i = 0; i < frames; ++i) {
                out.push_back(interleaved[i * static_cast<std::size_t>(channels) +
                                          static_cast<std::size_t>(channel)]);
            }
        }
        samples_placed += static_cast<std::int64_t>(frames);
        encode_pending(false);
    }

    // Encodes whole frames and leaves the remainder for the next block. With `last` set the
    // remainder goes out too, which may happen only once, at the end of the track.
    void encode_pending(bool last) {
        const auto frame_size = static_cast<std::size_t>(audio->frame_size);
        const bool short_last = (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
        while (pending[0].size() >= frame_size || (last && !pending[0].empty())) {
            const std::size_t take = std::min(frame_size, pending[0].size());
            // The encoder may keep the previous buffer, so each round requests a new one.
            // Unreferencing also resets the frame's fields, which is why all of them are set
            // again.
            av_frame_unref(sound.get());
            sound->format = audio->sample_fmt;
            sound->sample_rate = sample_rate;
            check(av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout), "audio layout");
            // An encoder that accepts a short final frame gets just the samples left; for others
            // the frame keeps its full size and the rest is filled with silence below.
            sound->nb_samples = static_cast<int>(short_last ? take : frame_size);
            check(av_frame_get_buffer(sound.get(), 0), "cannot allocate audio");
            for (int channel = 0; channel < channels; ++channel) {
                std::vector<float>& in = pending[static_cast<std::size_t>(channel)];
                auto* out = reinterpret_cast<float*>(sound->data[channel]);
                std::copy_n(in.begin(), take, out);
                std::fill(out + take, out + sound->nb_samples, 0.0f);
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
            }
            sound->pts = audio_pts;
            // Advances by the real samples, without the padding.
            audio_pts += static_cast<std::int64_t>(take);
            check(avcodec_send_frame(audio.get(), sound.get()), "audio encoding failed");
            write_packets(*audio, *audio_stream, *sound_packet);
        }
    }

    // Runs on the picture worker after the sound worker has ended, which is why it may use the
    // audio encoder and its packet. A recording without a single frame counts as a failure.
    void complete() {
        if (frames_written == 0) {
            throw std::runtime_error("recorder: no frame was committed");
        }
        if (audio) {
            encode_pending(true);
            // A null frame switches the encoder to flushing: it gives out the frames it held back
            // and then reports EOF.
            check(avcodec_send_frame(audio.get(), nullptr), "audio encoding failed");
            write_packets(*audio, *audio_stream, *sound_packet);
        }
        check(avcodec_send_frame(video.get(), nullptr), "encoding failed");
        write_packets(*video, *video_stream, *packet);
        check_written(av_write_trailer(output.get()), "cannot complete the MP4 file");
        // Writes are buffered, so an earlier error may show only here. It must be read before the
        // close, which frees `pb` and sets it to null.
        check_written(output->pb->error, "cannot write the recording");
        check_written(avio_closep(&output->pb), "cannot close the recording");
    }
};

// Does not throw for bad settings or an encoder that fails to open; such a failure becomes a ready
// result that poll() delivers. The temporary path is computed from settings_, so settings_ has to
// be declared before it.
Mp4Recorder::Mp4Recorder(Mp4RecorderSettings settings, CompletionCallback on_complete)
    : settings_(std::move(settings)),
      on_complete_(std::move(on_complete)),
      temporary_path_(settings_.output_path.empty()
                          ? std::string()
                          : temporary_path_for(settings_.output_path).string()) {
    // With room for zero frames a commit would wait until the recording ended.
    settings_.queue_frames = std::max<std::size_t>(1, settings_.queue_frames);
    const Mp4RecorderSettings& s = settings_;
    std::string problem;
    if (s.output_path.empty()) {
        problem = "recorder: no output path";
    } else if (s.width <= 0 || s.height <= 0) {
        problem = "recorder: bad picture size " + std::to_string(s.width) + "x" +
                  std::to_string(s.height);
    } else if (s.width % 2 != 0 || s.height % 2 != 0) {
        // In yuv420p one chroma sample covers a block of 2x2 pixels.
        problem = "recorder: yuv420p needs an even picture size, not " + std::to_string(s.width) +
                  "x" + std::to_string(s.height);
    } else if (s.frame_rate <= 0 || s.bit_rate <= 0 || !(s.key_frame_interval_seconds > 0)) {
        // Written as !(x > 0), the interval test also rejects NaN.
        problem = "recorder: frame rate, bit rate and key-frame interval must be positive";
    } else if ((s.audio_sample_rate > 0) != (s.channel_count > 0) || s.audio_sample_rate < 0 ||
               s.channel_count < 0) {
        problem = "recorder: audio needs both a sample rate and a channel count (or neither)";
    }
    if (problem.empty()) {
        temporary_hold_ = FileHold::open(temporary_path_, true);
        encoder_ = std::make_unique<Encoder>();
        try {
            encoder_->open(settings_, temporary_path_);
        } catch (const std::exception& failure) {
            problem = failure.what();
            encoder_.reset();  // closes the file before it is removed
            std::error_code ignored;
            std::filesystem::remove(temporary_path_, ignored);
            temporary_hold_.release();
        }
    }
    // No worker runs yet, so these fields are set without the lock.
    if (!problem.empty()) {
        failed_ = true;
        error_ = problem;
        result_ = {false, {}, problem};
        result_ready_ = true;
        return;
    }
    // Started before the picture worker, which reads sound_worker_ to join it. Both start last,
    // when the encoder is open and the settings are final.
    if (s.audio_sample_rate > 0) {
        sound_worker_ = std::thread([this] { work_on_sound(); });
    }
    worker_ = std::thread([this] { work(); });  // joins the sound worker when done
}

namespace {

// Settings that are not passed, such as the queue length and the log, keep their defaults.
Mp4RecorderSettings settings_of(int width, int height, int frame_rate, std::int64_t bit_rate,
                                double key_frame_interval_seconds, int audio_sample_rate,
                                int channel_count, std::string output_path) {
    Mp4RecorderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frame_rate = frame_rate;
    settings.bit_rate = bit_rate;
    settings.key_frame_interval_seconds = key_frame_interval_seconds;
    settings.audio_sample_rate = audio_sample_rate;
    settings.channel_count = channel_count;
    settings.output_path = std::move(output_path);
    return settings;
}

}  // namespace

Mp4Recorder::Mp4Recorder(int width, int height, int frame_rate, std::int64_t bit_rate,
                         double key_frame_interval_seconds, int audio_sample_rate,
                         int channel_count, std::string output_path, CompletionCallback on_complete)
    : Mp4Recorder(settings_of(width, height, frame_rate, bit_rate, key_frame_interval_seconds,
                              audio_sample_rate, channel_count, std::move(output_path)),
                  std::move(on_complete)) {}

// Completes the recording rather than discarding it, so it can block for the queued work, and the
// callback may run from here.
Mp4Recorder::~Mp4Recorder() {
    wait();
}

// Blocks the caller while the queue is full, which keeps memory bounded when encoding is slower
// than drawing. False means the task was not taken because the recording failed or is finishing.
bool Mp4Recorder::push(Task task, bool is_frame) {
    std::unique_lock lock(mutex_);
    const std::size_t samples = task.samples.size();
    // Counted in single values over all channels: 48000 Hz stereo gives 192000.
    const std::size_t sample_limit =
        static_cast<std::size_t>(
            std::max(1, settings_.audio_sample_rate * settings_.channel_count)) *
        2;  // two seconds of sound
    // A sound block above the limit is still let in when no samples are queued; otherwise it would
    // wait for room that can never come.
    queue_changed_.wait(lock, [&] {
        return failed_ || finishing_ ||
               (is_frame ? queued_frames_ < settings_.queue_frames
                         : queued_samples_ == 0 || queued_samples_ + samples <= sample_limit);
    });
    if (failed_ || finishing_) {
        return false;
    }
    if (is_frame) {
        ++queued_frames_;
        ++frames_committed_;
    }
    queued_samples_ += samples;
    (is_frame ? queue_ : sound_queue_).push_back(std::move(task));
    // Workers and blocked callers share this condition variable, so waking just one could wake the
    // wrong one.
    queue_changed_.notify_all();
    return true;
}

bool Mp4Recorder::commit_frame(std::shared_ptr<const PixelImage> frame, std::int64_t timestamp_ns) {
    // A frame that does not fit is refused without failing the recording, and later frames are
    // still accepted.
    if (!frame || frame->width != settings_.width || frame->height != settings_.height ||
        frame->pixels.size() < static_cast<std::size_t>(frame->width) * frame->height) {
        if (settings_.log) {
            settings_.log("recorder: a frame of the wrong size was left out");
        }
        return false;
    }
    Task task;
    task.frame = std::move(frame);
    task.timestamp_ns = timestamp_ns;
    return push(std::move(task), true);
}

// Copies the picture, so the caller may reuse its buffer on return. The stride counts pixels, not
// bytes: with a stride of 768, row 2 starts at pixel 1536.
bool Mp4Recorder::commit_frame(const std::uint32_t* pixels, std::size_t stride_pixels,
                               std::int64_t timestamp_ns) {
    const auto width = static_cast<std::size_t>(std::max(0, settings_.width));
    if (pixels == nullptr || stride_pixels < width) {
        return false;
    }
    auto image = std::make_shared<PixelImage>();
    image->width = image->logical_width = settings_.width;
    image->height = image->logical_height = settings_.height;
    image->pixels.reserve(width * static_cast<std::size_t>(settings_.height));
    for (int y = 0; y < settings_.height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * stride_pixels;
        image->pixels.insert(image->pixels.end(), row, row + width);
    }
    return commit_frame(std::shared_ptr<const PixelImage>(std::move(image)), timestamp_ns);
}

// `sample_frames` counts samples per channel, so 480 in stereo reads 960 floats. They are copied
// before the call can block.
bool Mp4Recorder::commit_audio(const float* interleaved, std::size_t sample_frames,
                               std::int64_t timestamp_ns) {
    if (settings_.channel_count <= 0 || interleaved == nullptr) {
        return false;
    }
    if (sample_frames == 0) {
        return true;
    }
    Task task;
    task.samples.assign(interleaved, interleaved + sample_frames * static_cast<std::size_t>(
                                                                       settings_.channel_count));
    task.timestamp_ns = timestamp_ns;
    return push(std::move(task), false);
}

// Returns at once. Tasks already queued are still encoded, while new or blocked commits return
// false.
void Mp4Recorder::finish() {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    queue_changed_.notify_all();
}

void Mp4Recorder::abandon() {
    // Failing first makes the workers drop what is queued instead of encoding it; the wait then
    // ends them and delivers the result.
    fail("recorder: abandoned before it was finished: " + settings_.output_path);
    wait();
}

void Mp4Recorder::fail(const std::string& message) {
    std::lock_guard lock(mutex_);
    // Later errors are often consequences of the first, so the first message is kept. The
    // notification below releases callers blocked on a full queue.
    if (!failed_) {
        failed_ = true;
        error_ = message;
    }
    queue_changed_.notify_all();
}

// Gives the next task, or false once the queue is empty and finish() has been called. After a
// failure it keeps removing tasks without returning them, so the worker lives on until finishing.
bool Mp4Recorder::take(std::deque<Task>& queue, Task& task) {
    std::unique_lock lock(mutex_);
    while (true) {
        if (queue.empty() && !finishing_) {
            const auto since = std::chrono::steady_clock::now();
            queue_changed_.wait(lock, [&] { return !queue.empty() || finishing_; });
            // Only the picture worker's idle time is counted; waiting for sound says nothing about
            // the speed of drawing.
            if (&queue == &queue_) {
                encoder_wait_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now() - since)
                                        .count();
            }
        }
        if (queue.empty()) {
            return false;
        }
        task = std::move(queue.front());
        queue.pop_front();
        // Room is freed when a task is taken, not when it is encoded, so one more frame than the
        // queue length can be in progress.
        if (task.frame) {
            --queued_frames_;
        }
        queued_samples_ -= task.samples.size();
        queue_changed_.notify_all();
        if (!failed_) {
            return true;
        }
        // after a failure the rest is dropped
    }
}

void Mp4Recorder::work_on_sound() {
    Task task;
    while (take(sound_queue_, task)) {
        // An exception must not leave the thread, as that would end the process. The loop goes on
        // so that take() can empty the queue.
        try {
            encoder_->add_audio(task.samples, task.timestamp_ns);
        } catch (const std::exception& failure) {
            fail(failure.what());
        }
    }
}

void Mp4Recorder::work() {
    const auto started = std::chrono::steady_clock::now();
    Task task;
    while (take(queue_, task)) {
        try {
            encoder_->add_frame(task.frame, task.timestamp_ns);
        } catch (const std::exception& failure) {
            fail(failure.what());
        }
    }
    // Measured before the join and the flush: it covers the picture loop, including its waits for
    // frames.
    const double encoder_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (sound_worker_.joinable()) {
        sound_worker_.join();  // its last samples are in before the file is completed
    }
    // Checked after the join, so a failure in the last sound blocks also keeps the file from being
    // completed.
    if (!failed()) {
        try {
            encoder_->complete();
            // Everything is released before the rename. The output path therefore receives a
            // finished file, never a partly written one.
            encoder_.reset();
            std::error_code renamed;
            std::filesystem::rename(temporary_path_, settings_.output_path, renamed);
            if (renamed == std::errc::no_space_on_device) {
                fail("recorder: " + no_space_message(settings_.output_path));
            } else if (renamed) {
                fail("recorder: cannot rename the finished file to '" + settings_.output_path +
                     "': " + renamed.message());
            }
        } catch (const std::exception& failure) {
            fail(failure.what());
        }
    }
    // After a failure this closes the file so that it can be removed; after a success it is
    // already empty.
    encoder_.reset();
    std::lock_guard lock(mutex_);
    // Read again under the lock, since completing or renaming may have failed in the meantime.
    if (failed_) {
        std::error_code ignored;
        std::filesystem::remove(temporary_path_, ignored);
    }
    temporary_hold_.release();
    if (failed_) {
        result_ = {false, {}, error_};
    } else {
        result_ = {true, settings_.output_path, {}};
    }
    result_.encoder_seconds = encoder_seconds;
    result_.encoder_wait_seconds = static_cast<double>(encoder_wait_ns_) * 1e-9;
    // Set after the result is filled in, under the same lock, so poll() cannot see a partial
    // result.
    result_ready_ = true;
}

// Returns false while the recording is still running and true once the result has been delivered,
// in this call or an earlier one. The callback runs at most once.
bool Mp4Recorder::poll() {
    RecordingResult result;
    {
        std::lock_guard lock(mutex_);
        if (!result_ready_ || result_delivered_) {
            return result_delivered_;
        }
        // Marked before the callback runs, so a poll() from inside the callback just returns true.
        result_delivered_ = true;
        result = result_;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    if (!result.success && settings_.log) {
        settings_.log(result.error);
    } else if (settings_.log) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "recorder: %lld frames; the encoder waited %.2f s for frames in %.2f s",
                      static_cast<long long>(frames_committed()), result.encoder_wait_seconds,
                      result.encoder_seconds);
        settings_.log(line);
    }
    // Called without the lock, so the callback may use failed(), error() and frames_committed(),
    // which take it themselves.
    if (on_complete_) {
        on_complete_(result);
    }
    return true;
}

void Mp4Recorder::wait() {
    // Has to come before the join, because the worker ends only after finishing_ is set. Calling
    // wait() again is harmless: nothing is left to join or deliver.
    finish();
    if (worker_.joinable()) {
        worker_.join();
    }
    poll();
}

bool Mp4Recorder::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

std::string Mp4Recorder::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// Counts frames accepted into the queue, including those dropped after a failure, so it can exceed
// the number encoded.
std::int64_t Mp4Recorder::frames_committed() const {
    std::lock_guard lock(mutex_);
    return frames_committed_;
}

}  // namespace tavo
