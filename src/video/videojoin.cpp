// videojoin.cpp - demux each part, copy video packets, re-encode nothing
// but the sound (which the parts keep as PCM).
#include "video/videojoin.h"

extern "C" {
#include <libavformat/avformat.h>
}

// Parts are read one at a time into one encoder; the first failure ends the loop, but the encoder
// is still closed afterwards.
bool JoinVideoParts(const std::vector<CVideoPart>& parts, const CVideoSettings& settings, int64_t& frames,
                    std::string& error) {
    frames = 0;
    CVideoEncoder out;
    AVPacket* packet = av_packet_alloc();
    bool ok = true;
    // The "ok" condition stops the walk at the first failing part or packet.
    for (size_t p = 0; p < parts.size() && ok; ++p) {
        AVFormatContext* in = nullptr;
        if (avformat_open_input(&in, parts[p].path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(in, nullptr) < 0) {
            error = "cannot read the part '" + parts[p].path + "'";
            if (in) avformat_close_input(&in);
            ok = false;
            break;
        }
        int video = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        int audio = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // A part is accepted only with a video stream and 16-bit little-endian PCM sound; anything
        // else is refused before any packet is copied.
        if (video < 0 || audio < 0 || in->streams[audio]->codecpar->codec_id != AV_CODEC_ID_PCM_S16LE) {
            error = "the part '" + parts[p].path + "' is not a part of an export";
            avformat_close_input(&in);
            ok = false;
            break;
        }
        // The output is opened once, from the first part's video codec parameters.
        if (p == 0 && !out.OpenForCopy(settings, in->streams[video]->codecpar, error)) {
            avformat_close_input(&in);
            ok = false;
            break;
        }
        AVRational base = in->streams[video]->time_base;
        while (ok && av_read_frame(in, packet) >= 0) {
            if (packet->stream_index == video) {
                ok = out.CopyVideoPacket(packet, base.num, base.den, parts[p].firstFrame, error);
            } else if (packet->stream_index == audio) {
                // The count is in four-byte units of two int16 samples each: a 4096-byte packet
                // gives 1024.
                ok = out.AddAudio(reinterpret_cast<const int16_t*>(packet->data), packet->size / 4, error);
            }
            av_packet_unref(packet);
        }
        avformat_close_input(&in);
    }
    av_packet_free(&packet);
    // Read before Close, so it holds what was written even after a failure.
    frames = out.FramesWritten();
    std::string closeError;
    bool closed = out.Close(closeError);
    // A close error is reported only when nothing failed earlier, so the first reason is kept.
    if (ok && !closed) {
        error = closeError;
        ok = false;
    }
    return ok;
}
