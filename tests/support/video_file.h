// video_file.h - an exported video file read back through FFmpeg's own
// demuxers and decoders, for tests: stream facts, every video frame as RGB
// (top row first) with its time, and the sound as mono float samples with
// the time of the first one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CDecodedVideo {
    std::string error; // empty when the file was read
    std::string container;
    std::string videoCodec, audioCodec;
    int width = 0, height = 0;
    double frameRate = 0;       // the stream's average frame rate
    double duration = 0;        // the container's, seconds
    int sampleRate = 0, channels = 0;
    std::vector<std::vector<uint8_t>> frames; // RGB, width * height * 3 each
    std::vector<double> frameTimes;           // seconds, presentation order
    std::vector<float> sound;                 // mono (channel mean)
    double soundStart = 0;                    // seconds of sound[0]
};

// Reads the whole file; decodeFrames false keeps only the facts and the
// frame count (frameTimes).
CDecodedVideo ReadVideoFile(const std::string& path, bool decodeFrames = true);
