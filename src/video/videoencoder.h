// videoencoder.h - one video file with sound, written through FFmpeg's
// libraries: frames as RGBA rows and the sound as interleaved 16-bit stereo
// PCM go in, an encoded, muxed file comes out. No OpenGL here: whoever draws
// the frames hands them over.
//
// The container and codecs follow the file's extension: ".mp4" is H.264 in
// MP4 with AAC, ".mkv" H.264 in Matroska with AAC. The H.264 encoder is the
// library's default one (libx264 on Debian). Video timestamps count frames;
// audio timestamps count samples from the same start, so frame k and sample
// k * rate / fps play together.
// Depends on: libavformat, libavcodec, libswscale, libswresample, libavutil.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecParameters;
struct AVPacket;

struct CVideoSettings {
    std::string path;
    int width = 640;
    int height = 480;
    double fps = 30;
    int sampleRate = 44100; // the sound module's mix rate, stereo
    // A constant quantiser (lower is better; 20 is hard to tell from the
    // source) and the speed preset. A constant quantiser and a key frame
    // every KeyFrameInterval frames, no scene cuts, no B frames: every group
    // of frames is encoded on its own, so parts cut at key frames and
    // joined are the very file one process writes.
    int quality = 20;
    std::string preset = "veryfast";
    // A part of a parallel export: NUT with the sound kept as 16-bit PCM, so
    // that the joined file's AAC is encoded once, across the joins.
    bool part = false;
    // The first frame's index in the whole range: each frame's share of
    // sound is rounded on the whole range's running total.
    int64_t firstFrame = 0;
};

class CVideoEncoder {
public:
    CVideoEncoder();
    ~CVideoEncoder(); // closes (finishing the file) if still open
    CVideoEncoder(const CVideoEncoder&) = delete;
    CVideoEncoder& operator=(const CVideoEncoder&) = delete;

    // Whether the path's extension names a container this encoder writes.
    static bool KnownExtension(const std::string& path);
    // The extensions, for messages (".mp4, .mkv").
    static const char* Extensions();

    // Creates the file and sets up both streams; false with a one-line
    // reason in error (nothing is left open).
    bool Open(const CVideoSettings& settings, std::string& error);
    // One frame of width x height RGBA pixels; bottomUp when the first row
    // is the bottom one (as OpenGL reads them).
    bool AddFrame(const uint8_t* rgba, bool bottomUp, std::string& error);
    // frames stereo frames of interleaved 16-bit PCM.
    bool AddAudio(const int16_t* pcm, int frames, std::string& error);
    // Encodes what is buffered and writes the file's end; the file plays
    // after this. False (reason in error) when writing failed.
    bool Close(std::string& error);
    bool IsOpen() const;

    // Joining parts: a video stream that takes the parts' encoded packets as
    // they are (video: the first part's stream parameters), and the sound
    // still through AddAudio.
    bool OpenForCopy(const CVideoSettings& settings, const AVCodecParameters* video, std::string& error);
    // A packet of a part, its times in timeBase counted from the part's
    // start; frameOffset is the part's first frame in the whole range.
    bool CopyVideoPacket(AVPacket* packet, int timeBaseNum, int timeBaseDen, int64_t frameOffset, std::string& error);
    // Frames from one key frame to the next (two seconds' worth).
    static int KeyFrameInterval(double fps);
    // The sound of frame index frame of the range, in stereo frames.
    int SamplesOfFrame(int64_t frame) const;

    int64_t FramesWritten() const { return m_frames; }
    int64_t SamplesWritten() const { return m_samples; }

private:
    struct CState;
    bool EncodeAudioFrames(bool flush, std::string& error);
    bool OpenStreams(const CVideoSettings& settings, const AVCodecParameters* copy, std::string& error);
    void Release();

    CState* m_state = nullptr;
    int64_t m_frames = 0;
    int64_t m_samples = 0;
};
