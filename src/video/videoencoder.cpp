// videoencoder.cpp - the FFmpeg side of the video export: the output
// context, an H.264 and an AAC encoder, RGBA to YUV 4:2:0 conversion, and a
// sample FIFO that cuts the PCM into the AAC encoder's frames.
#include "video/videoencoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// av_strerror fills the zeroed buffer with FFmpeg's text for a negative error code, and the text
// is copied into the returned string.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// The result points into path's own buffer, so it is valid only while path is unchanged; a dot
// before the last slash belongs to a directory, so "out.d/video" gives "".
const char* Extension(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.c_str() + dot;
}

// The muxer for an extension, null for none we write.
const char* MuxerFor(const std::string& path) {
    const char* ext = Extension(path);
    // strcasecmp lets ".MP4" match too; the "" that Extension returns for no extension matches
    // neither test and gives null.
    if (!strcasecmp(ext, ".mp4")) return "mp4";
    if (!strcasecmp(ext, ".mkv")) return "matroska";
    return nullptr;
}

} // namespace

// Everything FFmpeg owns for one open file; a non-null m_state means open. In copy mode video and
// scale stay null, which AddFrame and CopyVideoPacket test to tell the two modes apart.
struct CVideoEncoder::CState {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    int64_t audioPts = 0; // samples handed to the AAC encoder
    CVideoSettings settings;
};

CVideoEncoder::CVideoEncoder() {}

// Close with a discarded error still flushes the encoders and writes the trailer when the header
// went out.
CVideoEncoder::~CVideoEncoder() {
    if (m_state) {
        std::string ignored;
        Close(ignored);
    }
}

bool CVideoEncoder::KnownExtension(const std::string& path) { return MuxerFor(path) != nullptr; }

const char* CVideoEncoder::Extensions() { return ".mp4, .mkv"; }

bool CVideoEncoder::IsOpen() const { return m_state != nullptr; }

// The FFmpeg free functions accept null, so this serves any half-built state OpenStreams gives up
// in. The I/O context is closed before the format context is freed, because avformat_free_context
// does not close it.
void CVideoEncoder::Release() {
    if (!m_state) return;
    CState& s = *m_state;
    avcodec_free_context(&s.video);
    avcodec_free_context(&s.audio);
    sws_freeContext(s.scale);
    swr_free(&s.resample);
    if (s.fifo) av_audio_fifo_free(s.fifo);
    av_frame_free(&s.picture);
    av_frame_free(&s.sound);
    av_packet_free(&s.packet);
    if (s.format) {
        if (s.format->pb) avio_closep(&s.format->pb);
        avformat_free_context(s.format);
    }
    delete m_state;
    m_state = nullptr;
}

namespace {

// Hands every packet the encoder has ready to the muxer.
bool Drain(AVCodecContext* codec, AVStream* stream, AVFormatContext* format, AVPacket* packet, std::string& error) {
    // Loops until the encoder wants more input (EAGAIN) or is fully flushed (EOF); any other
    // negative code is an error. Times go from the codec's time base to the stream's, which the
    // muxer may have changed when writing the header.
    for (;;) {
        int r = avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) {
            error = "encoding failed: " + AvError(r);
            return false;
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        r = av_interleaved_write_frame(format, packet);
        if (r < 0) {
            error = "cannot write the video file: " + AvError(r);
            return false;
        }
    }
}

} // namespace

bool CVideoEncoder::Open(const CVideoSettings& settings, std::string& error) {
    return OpenStreams(settings, nullptr, error);
}

bool CVideoEncoder::OpenForCopy(const CVideoSettings& settings, const AVCodecParameters* video, std::string& error) {
    return OpenStreams(settings, video, error);
}

// Two seconds, rounded and at least 1: 29.97 fps gives 59.94 + 0.5, so 60; 0.2 fps gives 0.9, so
// 0, clamped to 1.
int CVideoEncoder::KeyFrameInterval(double fps) {
    int frames = static_cast<int>(fps * 2 + 0.5);
    return frames < 1 ? 1 : frames;
}

// Rounds the running total at both ends of the frame, so the shares of frames 0..n-1 add up to
// exactly llround(n * perFrame). At 44100 Hz and 29.97 fps perFrame is about 1471.47: frame 0 gets
// 1471, frame 1 gets 2943 - 1471 = 1472.
int CVideoEncoder::SamplesOfFrame(int64_t frame) const {
    if (!m_state) return 0;
    double perFrame = m_state->settings.sampleRate / m_state->settings.fps;
    return static_cast<int>(std::llround((frame + 1) * perFrame) - std::llround(frame * perFrame));
}

// Releasing first lets one encoder be reopened. A part is always NUT, whatever the path's
// extension.
bool CVideoEncoder::OpenStreams(const CVideoSettings& settings, const AVCodecParameters* copy, std::string& error) {
    Release();
    m_frames = m_samples = 0;
    const char* muxer = settings.part ? "nut" : MuxerFor(settings.path);
    if (!muxer) {
        error = "unknown video file extension '" + std::string(Extension(settings.path)) + "' (use " + Extensions() + ")";
        return false;
    }
    m_state = new CState;
    CState& s = *m_state;
    s.settings = settings;
    av_log_set_level(AV_LOG_ERROR);
    int r = avformat_alloc_output_context2(&s.format, nullptr, muxer, settings.path.c_str());
    if (r < 0 || !s.format) {
        error = "cannot set up the " + std::string(muxer) + " container: " + AvError(r);
        Release();
        return false;
    }

    // Video: H.264, YUV 4:2:0, one timestamp step per frame.
    const AVCodec* h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    // For a part the sound is encoded as little-endian 16-bit PCM instead of AAC, matching the S16
    // sample format chosen below.
    const AVCodec* aac = avcodec_find_encoder(settings.part ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_AAC);
    if (!h264 || !aac) {
        error = std::string("this FFmpeg has no ") + (!h264 ? "H.264" : "AAC") + " encoder";
        Release();
        return false;
    }
    // fps becomes a fraction with terms of at most 1000000, so 29.97 becomes 2997/100. The time
    // base is its inverse, so each frame advances pts by exactly one.
    AVRational rate = av_d2q(settings.fps, 1000000);
    // Copy mode opens no video encoder: the stream takes the given parameters. The codec tag is
    // cleared so the new muxer picks its own tag for the codec.
    if (copy) {
        s.videoStream = avformat_new_stream(s.format, nullptr);
        avcodec_parameters_copy(s.videoStream->codecpar, copy);
        s.videoStream->codecpar->codec_tag = 0;
        s.videoStream->time_base = av_inv_q(rate);
        s.videoStream->avg_frame_rate = rate;
        s.videoStream->r_frame_rate = rate;
    } else {
        s.video = avcodec_alloc_context3(h264);
        s.video->width = settings.width;
        s.video->height = settings.height;
        s.video->pix_fmt = AV_PIX_FMT_YUV420P;
        s.video->time_base = av_inv_q(rate);
        s.video->framerate = rate;
        const int keyint = KeyFrameInterval(settings.fps);
        s.video->gop_size = keyint;
        // Frames go in in order and come out in order: parts join by
        // offsetting their timestamps, and frames count simply.
        s.video->max_b_frames = 0;
        // Zero lets the library choose the thread count.
        s.video->thread_count = 0;
        // The flag has to be set before avcodec_open2, so that the encoder produces the stream
        // header as extradata.
        if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Parts are joined into MP4 or Matroska: the stream headers go out
        // of band in every case, as those containers want them.
        if (settings.part) s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(s.video->priv_data, "preset", settings.preset.c_str(), 0);
        // Both options are set on the encoder's private options; a failure to set one is not
        // checked.
        av_opt_set_int(s.video->priv_data, "qp", settings.quality, 0);
        std::string fixed = "scenecut=0:open-gop=0:keyint=" + std::to_string(keyint) +
                            ":min-keyint=" + std::to_string(keyint);
        av_opt_set(s.video->priv_data, "x264-params", fixed.c_str(), 0); // other encoders lack it
        r = avcodec_open2(s.video, h264, nullptr);
        if (r < 0) {
            error = std::string("cannot open the H.264 encoder (") + h264->name + "): " + AvError(r);
            Release();
            return false;
        }
        s.videoStream = avformat_new_stream(s.format, nullptr);
        // Parameters are taken after the open, so that the extradata the encoder produced is
        // included.
        avcodec_parameters_from_context(s.videoStream->codecpar, s.video);
        s.videoStream->time_base = s.video->time_base;
        s.videoStream->avg_frame_rate = rate;
        s.videoStream->r_frame_rate = rate;
    }

    // Audio: AAC from 16-bit stereo at the mix rate.
    const AVSampleFormat sampleFormat = settings.part ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    s.audio = avcodec_alloc_context3(aac);
    s.audio->sample_fmt = sampleFormat;
    s.audio->sample_rate = settings.sampleRate;
    av_channel_layout_default(&s.audio->ch_layout, 2);
    s.audio->bit_rate = 192000;
    // A time base of one over the sample rate makes audio pts count samples.
    s.audio->time_base = AVRational{1, settings.sampleRate};
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(s.audio, aac, nullptr);
    if (r < 0) {
        error = std::string("cannot open the ") + aac->name + " encoder: " + AvError(r);
        Release();
        return false;
    }
    s.audioStream = avformat_new_stream(s.format, nullptr);
    avcodec_parameters_from_context(s.audioStream->codecpar, s.audio);
    s.audioStream->time_base = s.audio->time_base;

    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // Converts interleaved S16 stereo into the encoder's format at the same rate: planar float for
    // AAC, unchanged S16 for a part. Nothing is resampled.
    r = swr_alloc_set_opts2(&s.resample, &s.audio->ch_layout, sampleFormat, settings.sampleRate, &stereo,
                            AV_SAMPLE_FMT_S16, settings.sampleRate, 0, nullptr);
    if (r < 0 || swr_init(s.resample) < 0) {
        error = "cannot set up the sample conversion";
        Release();
        return false;
    }
    // Starts at four encoder frames, or 4096 samples when the encoder reports no fixed frame size;
    // writing grows the FIFO as needed.
    s.fifo = av_audio_fifo_alloc(sampleFormat, 2, s.audio->frame_size > 0 ? s.audio->frame_size * 4 : 4096);
    if (!copy)
        s.scale = sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width, settings.height,
                             AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    s.picture = av_frame_alloc();
    s.picture->format = AV_PIX_FMT_YUV420P;
    s.picture->width = settings.width;
    s.picture->height = settings.height;
    s.sound = av_frame_alloc();
    s.packet = av_packet_alloc();
    // One test covers the allocations that AddFrame and AddAudio depend on; in copy mode a missing
    // scaler is not an error.
    if (!s.fifo || (!copy && !s.scale) || av_frame_get_buffer(s.picture, 0) < 0) {
        error = "out of memory setting up the video encoder";
        Release();
        return false;
    }

    // The output file is opened only after both streams are set up.
    r = avio_open(&s.format->pb, settings.path.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        error = "cannot write '" + settings.path + "': " + AvError(r);
        Release();
        return false;
    }
    // A file cut short (a crash, a kill) still plays as far as it got.
    AVDictionary* options = nullptr;
    if (!strcmp(muxer, "mp4")) av_dict_set(&options, "movflags", "+faststart", 0);
    // av_dict_free releases whatever entries writing the header left unconsumed.
    r = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (r < 0) {
        error = "cannot write the header of '" + settings.path + "': " + AvError(r);
        Release();
        return false;
    }
    // Close flushes the encoders and writes a trailer only when this is set.
    s.headerWritten = true;
    return true;
}

// Refused in copy mode, where there is no video encoder.
bool CVideoEncoder::AddFrame(const uint8_t* rgba, bool bottomUp, std::string& error) {
    if (!m_state || !m_state->video) {
        error = "the video file is not open for frames";
        return false;
    }
    CState& s = *m_state;
    // Gives the picture a buffer of its own again if the encoder still holds a reference to the
    // previous frame's buffer.
    int r = av_frame_make_writable(s.picture);
    if (r < 0) {
        error = "out of memory: " + AvError(r);
        return false;
    }
    int stride = s.settings.width * 4;
    // A bottom-up image starts at its last row with a negative stride, so the scaler reads upward
    // and the picture comes out top-down: 640 x 480 gives a stride of 2560 and a start 2560 * 479
    // bytes in.
    const uint8_t* source[1] = {bottomUp ? rgba + static_cast<size_t>(stride) * (s.settings.height - 1) : rgba};
    int strides[1] = {bottomUp ? -stride : stride};
    sws_scale(s.scale, source, strides, 0, s.settings.height, s.picture->data, s.picture->linesize);
    s.picture->pts = m_frames;
    r = avcodec_send_frame(s.video, s.picture);
    if (r < 0) {
        error = "H.264 encoding failed: " + AvError(r);
        return false;
    }
    // Counted only once the encoder has accepted the frame, so the next frame's pts follows on.
    ++m_frames;
    return Drain(s.video, s.videoStream, s.format, s.packet, error);
}

bool CVideoEncoder::AddAudio(const int16_t* pcm, int frames, std::string& error) {
    if (!m_state) {
        error = "the video file is not open";
        return false;
    }
    if (frames <= 0) return true;
    CState& s = *m_state;
    // Two plane slots cover planar float; S16 uses only the first. All planes share one block
    // starting at planes[0], so one av_freep frees them.
    uint8_t* planes[2] = {nullptr, nullptr};
    if (av_samples_alloc(planes, nullptr, 2, frames, s.audio->sample_fmt, 0) < 0) {
        error = "out of memory converting sound";
        return false;
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pcm)};
    int converted = swr_convert(s.resample, planes, frames, in, frames);
    if (converted > 0) av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(planes), converted);
    av_freep(&planes[0]);
    // Counts the input frames even when the conversion returned fewer or failed.
    m_samples += frames;
    return EncodeAudioFrames(false, error);
}

// Whole encoder frames from the FIFO; on flush also the last partial one.
bool CVideoEncoder::EncodeAudioFrames(bool flush, std::string& error) {
    CState& s = *m_state;
    // The PCM encoder reports no frame size, so it takes chunks of 1024 samples.
    int size = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    // Without flush a remainder below one frame stays in the FIFO for the next call; on flush it
    // goes out as a short last frame.
    while (av_audio_fifo_size(s.fifo) >= size || (flush && av_audio_fifo_size(s.fifo) > 0)) {
        int n = av_audio_fifo_size(s.fifo) < size ? av_audio_fifo_size(s.fifo) : size;
        // Unref and a fresh buffer on each pass, since the encoder may still reference the
        // previous frame's data.
        av_frame_unref(s.sound);
        s.sound->nb_samples = n;
        s.sound->format = s.audio->sample_fmt;
        s.sound->sample_rate = s.audio->sample_rate;
        av_channel_layout_copy(&s.sound->ch_layout, &s.audio->ch_layout);
        if (av_frame_get_buffer(s.sound, 0) < 0) {
            error = "out of memory encoding sound";
            return false;
        }
        av_audio_fifo_read(s.fifo, reinterpret_cast<void**>(s.sound->data), n);
        s.sound->pts = s.audioPts;
        s.audioPts += n;
        int r = avcodec_send_frame(s.audio, s.sound);
        if (r < 0) {
            error = "AAC encoding failed: " + AvError(r);
            return false;
        }
        if (!Drain(s.audio, s.audioStream, s.format, s.packet, error)) return false;
    }
    return true;
}

bool CVideoEncoder::CopyVideoPacket(AVPacket* packet, int timeBaseNum, int timeBaseDen, int64_t frameOffset,
                                    std::string& error) {
    // Only in copy mode: refused when a video encoder exists.
    if (!m_state || m_state->video) {
        error = "the video file is not open for copied packets";
        return false;
    }
    CState& s = *m_state;
    AVRational from{timeBaseNum, timeBaseDen};
    AVRational to = s.videoStream->time_base;
    // The offset counts frames in a base of one over fps and is rescaled to the stream's base, so
    // 60 frames at 30 fps become two seconds there.
    int64_t offset = av_rescale_q(frameOffset, av_inv_q(av_d2q(s.settings.fps, 1000000)), to);
    av_packet_rescale_ts(packet, from, to);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
    packet->stream_index = s.videoStream->index;
    // The byte position in the part's file has no meaning in the joined file.
    packet->pos = -1;
    int r = av_interleaved_write_frame(s.format, packet);
    if (r < 0) {
        error = "cannot write the video file: " + AvError(r);
        return false;
    }
    // Each copied packet counts as one frame in FramesWritten.
    ++m_frames;
    return true;
}

// The order matters: the buffered sound, with its partial last frame, is encoded first, then each
// encoder is drained. The trailer is written even after a failed flush, keeping the first error,
// and Release always runs.
bool CVideoEncoder::Close(std::string& error) {
    if (!m_state) return true;
    CState& s = *m_state;
    bool ok = true;
    if (s.headerWritten) {
        ok = EncodeAudioFrames(true, error);
        if (ok && s.video) {
            // A null frame puts the encoder into draining, so Drain stops at EOF once every packet
            // has gone out.
            avcodec_send_frame(s.video, nullptr);
            ok = Drain(s.video, s.videoStream, s.format, s.packet, error);
        }
        if (ok) {
            avcodec_send_frame(s.audio, nullptr);
            ok = Drain(s.audio, s.audioStream, s.format, s.packet, error);
        }
        int r = av_write_trailer(s.format);
        if (r < 0 && ok) {
            error = "cannot finish '" + s.settings.path + "': " + AvError(r);
            ok = false;
        }
    }
    Release();
    return ok;
}
