/*
 * Cuts songs to AAC, lays them under silent recordings, and checks, measures or moves finished
 * files with the FFmpeg libraries. Cutting a song decodes and encodes it again, while laying it
 * under a video copies packets as they are. Both write through write_then_rename, so the output
 * name receives a file only once it is complete, and both add their streams before start_output
 * and end with complete_output. Negative FFmpeg results become FinishingError through check;
 * results of writing go through check_written, which singles out a full disk first. move_file
 * falls back on the same temporary-name route when a plain rename fails.
 */
#include "host/video_finishing.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/audio/audio_clip.hpp"
#include "platform/files/file_writing.hpp"
#include "platform/files/stale_files.hpp"
#include "platform/files/unique_name.hpp"
#include "platform/media/ffmpeg_handles.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace tavo::finishing {
namespace {

using Output = std::unique_ptr<AVFormatContext, ffmpeg::OutputCloser>;
using Input = std::unique_ptr<AVFormatContext, ffmpeg::InputCloser>;

// FFmpeg reports failure as a negative number, so zero and positive results pass.
void check(int result, const std::string& what) {
    if (result < 0) {
        throw FinishingError(what + ": " + ffmpeg::error_text(result));
    }
}

Input open_input(const std::filesystem::path& path) {
    AVFormatContext* context = nullptr;
    check(avformat_open_input(&context, path.c_str(), nullptr, nullptr),
          "cannot open '" + path.string() + "'");
    // Ownership starts here because FFmpeg frees the context itself when opening fails. From now
    // on a failing stream probe also closes the input.
    Input input(context);
    check(avformat_find_stream_info(context, nullptr), "cannot read '" + path.string() + "'");
    return input;
}

// The format is named outright, so it does not depend on the extension of the temporary path. No
// file is opened yet; start_output does that once the streams are known.
Output open_output(const std::filesystem::path& path) {
    AVFormatContext* context = nullptr;
    check(avformat_alloc_output_context2(&context, nullptr, "mp4", path.c_str()),
          "cannot set up an MP4 file");
    return Output(context);
}

// A call that writes to `output` (finally named `named`): a full disk is told as such.
void check_written(int result, AVFormatContext& output, const std::filesystem::path& named,
                   const std::string& what) {
    // Asked before the general check, so that a full disk is reported with the final file name
    // instead of a bare FFmpeg error about the temporary one.
    if (ffmpeg::out_of_space(result, &output)) {
        throw FinishingError(no_space_message(named));
    }
    check(result, what);
}

// The streams and their codec parameters must be in place before this call, since the header
// describes them. Writing the header may also change a stream's time base, which is why packets
// are rescaled to the stream's value afterwards.
void start_output(AVFormatContext& output, const std::filesystem::path& path,
                  const std::filesystem::path& named) {
    check(avio_open(&output.pb, path.c_str(), AVIO_FLAG_WRITE),
          "cannot write '" + path.string() + "'");
    AVDictionary* options = nullptr;
    // Moves the MP4 index to the front of the file, so playback can begin before the whole file is
    // read. The move happens while the trailer is written, so that step can fail on disk space
    // too.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int written = avformat_write_header(&output, &options);
    // Freed before the result is checked, because the check may throw and the muxer leaves a
    // dictionary behind.
    av_dict_free(&options);
    check_written(written, output, named, "cannot start '" + path.string() + "'");
}

// Writes the end of the file and closes it, so that the last writes are checked too.
void complete_output(AVFormatContext& output, const std::filesystem::path& named,
                     const std::string& what) {
    // The order matters: the trailer still writes data, the I/O context then holds any earlier
    // write error, and closing flushes what is left. avio_closep sets pb to null, so the error
    // must be read before it.
    check_written(av_write_trailer(&output), output, named, what);
    check_written(output.pb->error, output, named, what);
    check_written(avio_closep(&output.pb), output, named, what);
}

// Runs `write` against the temporary name of `output` and renames it when complete; on any
// failure the temporary file is removed and the error passed on. The temporary file is held
// while it is written, so no sweep of stale files takes it.
template <class Write>
void write_then_rename(const std::filesystem::path& output, Write write) {
    // The hold is taken before the first byte is written and, being declared outside the try,
    // lasts until the rename or the removal is done.
    const std::filesystem::path temporary = temporary_path_for(output);
    const FileHold hold = FileHold::open(temporary, true);
    try {
        write(temporary);
        std::error_code renamed;
        std::filesystem::rename(temporary, output, renamed);
        if (renamed == std::errc::no_space_on_device) {
            throw FinishingError(no_space_message(output));
        }
        if (renamed) {
            throw FinishingError("cannot rename the finished file to '" + output.string() +
                                 "': " + renamed.message());
        }
    } catch (...) {
        // The error code form keeps a failing removal from throwing, which would replace the error
        // that really stopped the work.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

// Gives a negative number when there is no stream of that type; callers must test for it before
// using it as an index.
int best_stream(AVFormatContext& input, AVMediaType type) {
    return av_find_best_stream(&input, type, -1, -1, nullptr, 0);
}

}  // namespace

// Decodes the span into memory as 48 kHz stereo, then encodes it frame by frame into the temporary
// file. Decoding comes first, so an unreadable song fails before an output file is begun.
void write_song_span(const std::filesystem::path& song, double start, double length,
                     const std::filesystem::path& output) {
    audio::AudioFormat format{48000, 2};
    // Only the span is decoded: a long song costs what its span needs.
    const double from = std::isfinite(start) ? std::max(start, 0.0) : 0.0;
    // An end of 0 stands for the song's end. Start 10 with length 5 gives 10 to 15, start -2 with
    // length 5 gives 0 to 5, and start 10 with length 0 runs from 10 to the end.
    const audio::AudioSpan span{from, length > 0 && std::isfinite(length) ? from + length : 0.0};
    audio::AudioClip clip = [&] {
        try {
            return audio::AudioClip::decode_file(song.string(), format,
                                                 audio::AudioClip::longest_song_seconds, span);
        } catch (const audio::AudioError& failure) {
            throw FinishingError(failure.what());
        }
    }();
    // Never empty: a span past the song's end is refused by the decoder, naming the song.
    const std::int64_t last = clip.length_samples();
    const float* samples = clip.samples().data();
    write_then_rename(output, [&](const std::filesystem::path& temporary) {
        Output out = open_output(temporary);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (codec == nullptr) {
            throw FinishingError("no AAC encoder is available");
        }
        std::unique_ptr<AVCodecContext, ffmpeg::CodecFreer> encoder(avcodec_alloc_context3(codec));
        AVCodecContext& c = *encoder;
        // Planar float is what FFmpeg's own AAC encoder takes, so the interleaved samples are
        // split into one plane per channel below.
        c.sample_fmt = AV_SAMPLE_FMT_FLTP;
        c.sample_rate = format.sample_rate;
        av_channel_layout_default(&c.ch_layout, format.channels);
        c.bit_rate = 192000;
        // One tick is one sample, so a frame's pts is simply its sample position: 48000 is one
        // second.
        c.time_base = AVRational{1, format.sample_rate};
        // MP4 keeps the codec setup in its header instead of in the packets. The flag must be set
        // before the encoder is opened to have an effect.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) {
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        check(avcodec_open2(&c, codec, nullptr), "cannot open the AAC encoder");
        AVStream* stream = avformat_new_stream(out.get(), nullptr);
        if (stream == nullptr) {
            throw FinishingError("cannot add the sound track");
        }
        // Copied after opening, because opening the encoder fills in the setup data that the MP4
        // header needs.
        check(avcodec_parameters_from_context(stream->codecpar, &c), "sound track");
        stream->time_base = c.time_base;
        start_output(*out, temporary, output);

        std::unique_ptr<AVFrame, ffmpeg::FrameFreer> frame(av_frame_alloc());
        std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
        // Writes out every packet the encoder has ready. EAGAIN means it wants more input and
        // AVERROR_EOF that it is flushed; neither is a failure. The interleaved write takes over
        // the packet's data, leaving the packet blank for the next round.
        auto drain = [&] {
            while (true) {
                const int received = avcodec_receive_packet(&c, packet.get());
                if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                    return;
                }
                check(received, "sound encoding failed");
                av_packet_rescale_ts(packet.get(), c.time_base, stream->time_base);
                packet->stream_index = stream->index;
                check_written(av_interleaved_write_frame(out.get(), packet.get()), *out, output,
                              "cannot write the sound");
            }
        };
        const std::int64_t frame_size = c.frame_size > 0 ? c.frame_size : 1024;
        for (std::int64_t at = 0; at < last; at += frame_size) {
            // The last frame is filled up with silence. With 2500 samples and frames of 1024,
            // frames start at 0, 1024 and 2048; the third takes 452 samples and 572 zeros.
            const std::int64_t take = std::min(frame_size, last - at);
            // The encoder may still refer to the previous buffer, so each round lets go of it and
            // allocates a new one. This also resets the frame's fields, hence format, rate and
            // layout are set again.
            av_frame_unref(frame.get());
            frame->format = c.sample_fmt;
            frame->sample_rate = c.sample_rate;
            check(av_channel_layout_copy(&frame->ch_layout, &c.ch_layout), "sound layout");
            frame->nb_samples = static_cast<int>(frame_size);
            check(av_frame_get_buffer(frame.get(), 0), "cannot allocate sound");
            for (int channel = 0; channel < format.channels; ++channel) {
                auto* plane = reinterpret_cast<float*>(frame->data[channel]);
                for (std::int64_t i = 0; i < frame_size; ++i) {
                    plane[i] = i < take ? samples[(at + i) * format.channels + channel] : 0.0f;
                }
            }
            frame->pts = at;
            check(avcodec_send_frame(&c, frame.get()), "sound encoding failed");
            drain();
        }
        // A null frame tells the encoder that the input has ended. Without it the packets it still
        // holds back would be missing from the end of the song.
        check(avcodec_send_frame(&c, nullptr), "sound encoding failed");
        drain();
        complete_output(*out, output, "cannot complete the sound file");
    });
}

// Reads the video twice: once to find where its pictures end, then again to merge its packets with
// those of the song. Nothing is encoded again, so both tracks keep their quality.
void lay_song_under(const std::filesystem::path& video, const std::filesystem::path& song,
                    const std::filesystem::path& output) {
    Input pictures = open_input(video);
    Input sound = open_input(song);
    const int video_index = best_stream(*pictures, AVMEDIA_TYPE_VIDEO);
    if (video_index < 0) {
        throw FinishingError("'" + video.string() + "' has no pictures");
    }
    const int audio_index = best_stream(*sound, AVMEDIA_TYPE_AUDIO);
    if (audio_index < 0) {
        throw FinishingError("'" + song.string() + "' has no sound");
    }
    AVStream* video_in = pictures->streams[video_index];
    AVStream* audio_in = sound->streams[audio_index];
    // The end of the pictures, in the sound's time base: sound after it is left out.
    std::int64_t video_end = 0;
    {
        std::unique_ptr<AVPacket, ffmpeg::PacketFreer> packet(av_packet_alloc());
        // Packets come in decoding order, so the last one read need not be the last one shown. The
        // maximum of pts plus duration finds the true end.
        while (av_read_frame(pictures.get(), packet.get()) >= 0) {
            if (packet->stream_index == video_index && packet->pts != AV_NOPTS_VALUE) {
                video_end =
                    std::max(video_end, packet->pts + std::max<std::int64_t>(packet->duration, 0));
            }
            av_packet_unref(packet.get());
        }
    }
    pictures = open_input(video);  // read again from the start
    // The earlier stream pointer went away with the first input and must be fetched again. The
    // index still fits, since it is the same file.
    video_in = pictures->streams[video_index];
    // For example, 153600 ticks of 1/15360 s are 10 seconds, which is 480000 in a sound time base
    // of 1/48000.
    const std::int64_t sound_end =
        av_rescale_q(video_end, video_in->time_base, audio_in->time_base);

    write_then_rename(output, [&](const std::filesystem::path& temporary) {
        Output out = open_output(temporary);
        AVStream* video_out = avformat_new_stream(out.get(), nullptr);
        AVStream* audio_out = avformat_new_stream(out.get(), nullptr);
        if (video_out == nullptr || audio_out == nullptr) {
            throw FinishingError("cannot add the tracks");
        }
        check(avcodec_parameters_copy(video_out->codecpar, video_in->codecpar), "picture track");
        check(avcodec_parameters_copy(audio_out->codecpar, audio_in->codecpar), "sound track");
        // The tag belongs to the source container; 0 lets the MP4 muxer choose one of its own.
        video_out->codecpar->codec_tag = 0;
        audio_out->codecpar->codec_tag = 0;
        video_out->time_base = video_in->time_base;
        video_out->avg_frame_rate = video_in->avg_frame_rate;
        audio_out->time_base = audio_in->time_base;
        start_output(*out, temporary, output);

        std::unique_ptr<AVPacket, ffmpeg::PacketFreer> picture(av_packet_alloc());
        std::unique_ptr<AVPacket, ffmpeg::PacketFreer> noise(av_packet_alloc());
        // Reads the next packet of the one wanted track; false at its end.
        auto next = [](AVFormatContext& input, int index, AVPacket& packet) {
            while (av_read_frame(&input, &packet) >= 0) {
                if (packet.stream_index == index) {
                    return true;
                }
                av_packet_unref(&packet);
            }
            return false;
        };
        // From here on a true flag means that its packet holds data not yet written. Each pass of
        // the loop writes or drops one such packet.
        bool have_picture = next(*pictures, video_index, *picture);
        bool have_sound = next(*sound, audio_index, *noise);
        while (have_picture || have_sound) {
            // The first sound packet starting at or after the end closes the sound track. One
            // starting just before is copied whole: with an end of 480000, a packet at 479232 of
            // 1024 samples runs 256 samples over.
            if (have_sound && noise->pts != AV_NOPTS_VALUE && noise->pts >= sound_end) {
                av_packet_unref(noise.get());
                have_sound = false;
                continue;
            }
            // Merges by decoding time, compared across the two time bases. On a tie the picture
            // goes first, and once one track has ended the other is simply copied out.
            const bool sound_first =
                have_sound &&
                (!have_picture || av_compare_ts(noise->dts, audio_in->time_base, picture->dts,
                                                video_in->time_base) < 0);
            if (sound_first) {
                av_packet_rescale_ts(noise.get(), audio_in->time_base, audio_out->time_base);
                noise->stream_index = audio_out->index;
                // The byte position refers to the source file and means nothing in the new one; -1
                // marks it as unknown.
                noise->pos = -1;
                check_written(av_interleaved_write_frame(out.get(), noise.get()), *out, output,
                              "cannot write sound");
                have_sound = next(*sound, audio_index, *noise);
            } else {
                av_packet_rescale_ts(picture.get(), video_in->time_base, video_out->time_base);
                picture->stream_index = video_out->index;
                picture->pos = -1;
                check_written(av_interleaved_write_frame(out.get(), picture.get()), *out, output,
                              "cannot write pictures");
                have_picture = next(*pictures, video_index, *picture);
            }
        }
        complete_output(*out, output, "cannot complete the video");
    });
}

// Compares the codecs of the best stream of each kind and decodes no pictures or sound for the
// answer. The index is tested first, as a negative one cannot reach a stream.
void check_video_with_sound(const std::filesystem::path& video) {
    Input input = open_input(video);
    const int video_index = best_stream(*input, AVMEDIA_TYPE_VIDEO);
    const int audio_index = best_stream(*input, AVMEDIA_TYPE_AUDIO);
    if (video_index < 0 || input->streams[video_index]->codecpar->codec_id != AV_CODEC_ID_H264) {
        throw FinishingError("'" + video.string() + "' has no H.264 pictures");
    }
    if (audio_index < 0 || input->streams[audio_index]->codecpar->codec_id != AV_CODEC_ID_AAC) {
        throw FinishingError("'" + video.string() + "' has no AAC sound");
    }
}

double duration_seconds(const std::filesystem::path& media) {
    Input input = open_input(media);
    // FFmpeg counts this in microseconds, so 12500000 gives 12.5. An unknown duration comes back
    // as 0.
    return input->duration == AV_NOPTS_VALUE ? 0.0
                                             : static_cast<double>(input->duration) / AV_TIME_BASE;
}

// Any failing rename leads to the copy, whatever its reason. If the copy fails as well, the error
// is thrown and `from` stays where it was.
void move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code failed;
    std::filesystem::rename(from, to, failed);
    if (!failed) {
        return;
    }
    // Another file system: copy under the temporary name, then rename.
    write_then_rename(to, [&](const std::filesystem::path& temporary) {
        std::filesystem::path failed_on;
        // `failed_on` tells which side broke, so a reading error names the source and a writing
        // error names the final target.
        if (const int error = copy_file_contents(from, temporary, failed_on); error != 0) {
            throw FinishingError(failed_on == from ? "cannot read '" + from.string() +
                                                         "': " + std::strerror(error)
                                                   : write_error_message(error, to));
        }
    });
    // The source goes last, when the target is complete. A removal that fails is ignored, since
    // the file has already arrived.
    std::error_code ignored;
    std::filesystem::remove(from, ignored);
}

}  // namespace tavo::finishing
