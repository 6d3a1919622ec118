#pragma once
// Owning deleters for FFmpeg's objects, and its error codes as text; shared by the song decoder,
// the video decoder, the recorder and their tests.
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tavo::ffmpeg {

// The libraries' own warnings (timestamp notes on ordinary MP3s and the like) would otherwise
// go to standard error; our readers report what matters through the diagnostic log.
inline void quiet_library_warnings() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// An output file's context, its file closed first when it was opened.
struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        if (context->pb != nullptr) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// Whether a call that failed writing to `output` ran out of disk space: by its own code, or by
// the one the file kept (a flush inside the call may have hit it first and returned another).
inline bool out_of_space(int result, const AVFormatContext* output) {
    const int kept = output != nullptr && output->pb != nullptr ? output->pb->error : 0;
    return result == AVERROR(ENOSPC) || (result < 0 && kept == AVERROR(ENOSPC));
}

inline std::string error_text(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

}  // namespace tavo::ffmpeg
