// video_file.cpp - demux and decode with libavformat/libavcodec, convert
// with libswscale; audio decoded to float and averaged to mono.
#include "support/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Owns one decoder context for the best stream of one media type. The destructor frees the context
// on every return path of ReadVideoFile, including the early returns after a failed Open.
struct CDecoder {
    AVCodecContext* context = nullptr;
    // Stays -1 until Open finds a stream; packets are sent to this decoder by matching their
    // stream_index against it.
    int stream = -1;
    ~CDecoder() { avcodec_free_context(&context); }
    bool Open(AVFormatContext* format, AVMediaType type) {
        stream = av_find_best_stream(format, type, -1, -1, nullptr, 0);
        if (stream < 0) return false;
        const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        if (!codec) return false;
        context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
        // Gives the decoder the stream's time base, so the frame timestamps it reports are in that
        // base, which Seconds later converts.
        context->pkt_timebase = format->streams[stream]->time_base;
        return avcodec_open2(context, codec, nullptr) >= 0;
    }
};

// A missing timestamp counts as 0 s. For example, ts 3003 in base 1/90000 gives about 0.0334 s.
double Seconds(int64_t ts, AVRational base) { return ts == AV_NOPTS_VALUE ? 0.0 : ts * av_q2d(base); }

} // namespace

CDecodedVideo ReadVideoFile(const std::string& path, bool decodeFrames) {
    CDecodedVideo out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + path;
        return out;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        out.error = "no stream info in " + path;
        avformat_close_input(&format);
        return out;
    }
    out.container = format->iformat->name;
    // The container duration is in AV_TIME_BASE units (microseconds), so 2500000 becomes 2.5 s.
    out.duration = format->duration == AV_NOPTS_VALUE ? 0.0 : format->duration / double(AV_TIME_BASE);
    CDecoder video, audio;
    // Both streams are required. Because of the short-circuit, audio is not opened when video
    // fails.
    if (!video.Open(format, AVMEDIA_TYPE_VIDEO) || !audio.Open(format, AVMEDIA_TYPE_AUDIO)) {
        out.error = "no decodable video and audio stream in " + path;
        avformat_close_input(&format);
        return out;
    }
    AVStream* vs = format->streams[video.stream];
    AVStream* as = format->streams[audio.stream];
    out.videoCodec = avcodec_get_name(vs->codecpar->codec_id);
    out.audioCodec = avcodec_get_name(as->codecpar->codec_id);
    out.width = vs->codecpar->width;
    out.height = vs->codecpar->height;
    out.frameRate = av_q2d(vs->avg_frame_rate);
    out.sampleRate = as->codecpar->sample_rate;
    out.channels = as->codecpar->ch_layout.nb_channels;

    // Converts from the stream's pixel format to packed RGB24 at the same size, without resizing.
    SwsContext* scale = sws_getContext(out.width, out.height, static_cast<AVPixelFormat>(vs->codecpar->format), out.width,
                                       out.height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool haveSoundStart = false;
    // Drains every frame the decoder has ready. A negative result, meaning it needs more input or
    // is finished, ends the loop.
    auto take = [&](CDecoder& d) {
        while (avcodec_receive_frame(d.context, frame) >= 0) {
            if (&d == &video) {
                out.frameTimes.push_back(Seconds(frame->best_effort_timestamp, vs->time_base));
                if (decodeFrames) {
                    // Each frame gets its own buffer with a row stride of width * 3, filled from
                    // row 0, the top row.
                    std::vector<uint8_t> rgb(static_cast<size_t>(out.width) * out.height * 3);
                    uint8_t* planes[1] = {rgb.data()};
                    int strides[1] = {out.width * 3};
                    sws_scale(scale, frame->data, frame->linesize, 0, out.height, planes, strides);
                    out.frames.push_back(std::move(rgb));
                }
            } else {
                // Only the first audio frame's time is kept; later samples are appended back to
                // back after it.
                if (!haveSoundStart) {
                    out.soundStart = Seconds(frame->best_effort_timestamp, as->time_base);
                    haveSoundStart = true;
                }
                int channels = frame->ch_layout.nb_channels;
                // Averages the channels of each sample. Planar formats read data[c][i];
                // interleaved formats read data[0][i * channels + c]. For example, stereo S16
                // values 16384 and -16384 give 0.5 and -0.5, mean 0. Any other sample format adds
                // nothing, so its samples come out as 0.
                for (int i = 0; i < frame->nb_samples; ++i) {
                    float sum = 0;
                    for (int c = 0; c < channels; ++c) {
                        if (frame->format == AV_SAMPLE_FMT_FLTP) sum += reinterpret_cast<float*>(frame->data[c])[i];
                        else if (frame->format == AV_SAMPLE_FMT_S16P) sum += reinterpret_cast<int16_t*>(frame->data[c])[i] / 32768.0f;
                        else if (frame->format == AV_SAMPLE_FMT_S16) sum += reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] / 32768.0f;
                        else if (frame->format == AV_SAMPLE_FMT_FLT) sum += reinterpret_cast<float*>(frame->data[0])[i * channels + c];
                    }
                    // Guards against dividing by zero when a frame reports no channels.
                    out.sound.push_back(channels ? sum / channels : 0.0f);
                }
            }
            // Releases the frame's buffers before the next receive reuses the same AVFrame.
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        // Packets of any other stream get no decoder and are only unreferenced.
        CDecoder* d = packet->stream_index == video.stream ? &video : packet->stream_index == audio.stream ? &audio : nullptr;
        // A packet the decoder refuses is skipped without draining.
        if (d && avcodec_send_packet(d->context, packet) >= 0) take(*d);
        av_packet_unref(packet);
    }
    // A null packet puts each decoder into draining mode, so the frames it still holds, such as
    // reordered video frames, come out in take.
    avcodec_send_packet(video.context, nullptr);
    take(video);
    avcodec_send_packet(audio.context, nullptr);
    take(audio);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scale);
    avformat_close_input(&format);
    return out;
}
