// videoexport.cpp - the export loop: range, pre-roll, frame, its share of
// the sound, progress, a clean stop.
#include "player/videoexport.h"

#include "gfx/ogldevice.h"
#include "player/progressline.h"
#include "player/stopsignal.h"
#include "sound/sound.h"
#include "player/musicclock.h"
#include "timeline/demosystem.h"
#include "video/videoencoder.h"

#include <vorn/base/log.h>

#include <cmath>
#include <cstring>
#include <string>

// Example: 1920x1080 has 5760 >= 4320, so the height is 1080, the width 1440, x 240 and y 0. In
// 480x640, 1440 < 2560 gives width 480, height 360, x 0 and y 140. The & ~1 rounds sizes and
// offsets down to even.
CPictureRect PictureRectIn(int width, int height) {
    CPictureRect r;
    if (width * 3 >= height * 4) {
        r.height = height;
        r.width = (height * 4 / 3) & ~1;
    } else {
        r.width = width;
        r.height = (width * 3 / 4) & ~1;
    }
    r.x = ((width - r.width) / 2) & ~1;
    r.y = ((height - r.height) / 2) & ~1;
    return r;
}

void PlacePicture(const uint8_t* picture, const CPictureRect& rect, int frameWidth, int frameHeight,
                  std::vector<uint8_t>& frame) {
    // Every call resets the whole frame to opaque black by setting each fourth byte (alpha) to
    // 255. The picture is then read with a row stride of rect.width pixels into rect's rows.
    frame.assign(static_cast<size_t>(frameWidth) * frameHeight * 4, 0);
    for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
    for (int row = 0; row < rect.height; ++row)
        memcpy(&frame[(static_cast<size_t>(rect.y + row) * frameWidth + rect.x) * 4],
               picture + static_cast<size_t>(row) * rect.width * 4, static_cast<size_t>(rect.width) * 4);
}

// 0.8^30 (the motion blur's share of history after 30 frames) is below a
// thousandth: the pre-rolled frames leave no visible trace of a cold start.
int PreRollFrames(double from, double fps) {
    // Example: from 0.5 s at 30 frames/s gives 15 frames of pre-roll, from 10 s gives 300 capped
    // to 30, and from 0 gives none. The 1e-6 keeps a product like 14.9999999 from flooring a frame
    // short.
    const int kPreRoll = 30;
    int before = static_cast<int>(std::floor(from * fps + 1e-6));
    return before < kPreRoll ? before : kPreRoll;
}

bool ExportRange(const CPlayerOptions& options, const char* soundtrack, CExportRange& range) {
    int stream = Sound::OpenStream(soundtrack);
    // A soundtrack that does not open gives length 0. The range then ends at options.to, or at 60
    // s, and is never clipped.
    double length = stream ? Sound::GetStreamLength(stream) / 1000.0 : 0.0;
    if (stream) Sound::CloseStream(stream);
    range.end = options.hasTo ? options.to : (length > 0 ? length : 60.0);
    bool quiet = options.partFirst >= 0; // the parent said it already
    if (length > 0 && range.end > length + 1e-9) {
        if (!quiet)
            NVorn::LogFAt(NVorn::ELogLevel::Warning, "[VIDEO] Warning: the soundtrack ends at %.3f s: the video ends there, not at %.3f s\n", length,
                        range.end);
        range.end = length;
    }
    // The frame count rounds up, less 1e-6 so that an exact product is not bumped by one. Example:
    // 1 s to 3.5 s at 30 frames/s gives 75 frames.
    range.total = static_cast<int>(std::ceil((range.end - options.from) * options.fps - 1e-6));
    if (range.total < 1) {
        NVorn::LogFAt(NVorn::ELogLevel::Error, "[VIDEO] Nothing to export between %.3f s and %.3f s (the soundtrack ends at %.3f s)\n",
                    options.from, range.end, length);
        return false;
    }
    return true;
}

CVideoSettings ExportSettings(const CPlayerOptions& options) {
    CVideoSettings settings;
    settings.path = options.videoFile;
    settings.width = options.width;
    settings.height = options.height;
    settings.fps = options.fps;
    return settings;
}

int RunVideoExport(const CPlayerOptions& options, const char* soundtrack, CFixedStepClock& clock,
                   const std::function<void()>& drawFrame) {
    CExportRange range;
    if (!ExportRange(options, soundtrack, range)) return 2;
    // A worker of -jobs writes frames first..first+count of the range.
    int first = 0, count = range.total;
    // Both first and count are clamped to the range, so a part past the end writes no frames.
    // Example: total 100, partFirst 90 and partCount 25 give first 90 and count 10.
    if (options.partFirst >= 0) {
        first = options.partFirst < range.total ? options.partFirst : range.total;
        count = options.partCount < range.total - first ? options.partCount : range.total - first;
    }

    CVideoSettings settings = ExportSettings(options);
    settings.part = options.partFirst >= 0;
    settings.firstFrame = first;
    CVideoEncoder encoder;
    std::string error;
    if (!encoder.Open(settings, error)) {
        NVorn::LogFAt(NVorn::ELogLevel::Error, "[VIDEO] %s\n", error.c_str());
        return 2;
    }
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[VIDEO] %d frames of %d x %d at %g frames/s from %.3f s to %.3f s into '%s'\n", count, options.width,
                options.height, options.fps, options.from + first / options.fps, range.end, options.videoFile);

    // Frame-history effects first see the frames before the range.
    clock.SetFrame(first - PreRollFrames(options.from + first / options.fps, options.fps));
    // Frames from first minus the pre-roll up to first are drawn and presented but never encoded.
    while (clock.GetFrame() < first) {
        drawFrame();
        clock.NextFrame();
        g_device->Present();
    }

    // The music from the first frame's first sample; each frame takes its
    // share of samples, rounded on the whole range's running total, so that
    // parts and a single run hand over the same samples.
    const int rate = settings.sampleRate;
    int stream = Sound::OpenStream(soundtrack);
    // Example: rate 48000, 30 frames/s, from 1 s and first 90 give 48000 + 144000 = 192000
    // samples. The position in milliseconds adds half a sample, so it lands inside that sample
    // rather than on its edge.
    double startSample = std::llround(options.from * rate) + std::llround(first * (rate / options.fps));
    Sound::SetStreamPosition(stream, (startSample + 0.5) * 1000.0 / rate);
    Sound::PlayStream(stream);
    CSize size = g_device->GetSize();
    CPictureRect rect = PictureRectIn(options.width, options.height);
    // When the device size differs from the requested output, each read-back goes into a black
    // frame through PlacePicture. Otherwise the device pixels go straight to the encoder.
    bool placed = size.width != options.width || size.height != options.height;
    std::vector<uint8_t> picture(static_cast<size_t>(size.width) * size.height * 4), frame;
    std::vector<int16_t> pcm;
    CProgressLine progress("[VIDEO]", count);
    int64_t samplesDone = 0;
    bool failed = false;
    int written = 0;
    for (; written < count; ++written) {
        if (StopRequested()) break;
        drawFrame();
        if (!g_device->ReadFrame(picture.data())) {
            error = "cannot read the frame back";
            failed = true;
            break;
        }
        const uint8_t* pixels = picture.data();
        if (placed) {
            PlacePicture(picture.data(), rect, options.width, options.height, frame);
            pixels = frame.data();
        }
        // The encoder gives each frame's sample count by its index in the whole range, so parts
        // add up to what a single run gives. The mix fills two int16 values per sample frame.
        int samples = encoder.SamplesOfFrame(first + written);
        pcm.resize(static_cast<size_t>(samples) * 2);
        Sound::MixFrames(pcm.data(), samples);
        samplesDone += samples;
        // On any encoder failure the loop ends, and error holds the encoder's message.
        if (!encoder.AddFrame(pixels, false, error) || !encoder.AddAudio(pcm.data(), samples, error)) {
            failed = true;
            break;
        }
        // The clock advances only after the frame is written, so each encoded frame matches the
        // time it was drawn at.
        clock.NextFrame();
        g_device->Present();
        progress.Show(written + 1);
        g_device->PumpMessages();
    }
    // The encoder is closed even after a stop or failure. A close error is reported only when
    // nothing failed earlier, and an early stop returns 1 even though the file holds the frames
    // already written.
    progress.End();
    std::string closeError;
    bool closed = encoder.Close(closeError);
    if (stream) Sound::CloseStream(stream);
    if (failed || !closed) {
        NVorn::LogFAt(NVorn::ELogLevel::Error, "[VIDEO] %s\n", failed ? error.c_str() : closeError.c_str());
        return 1;
    }
    if (written < count) {
        NVorn::LogFAt(NVorn::ELogLevel::Warning, "[VIDEO] Stopped after %d of %d frames: '%s' holds %.3f s and plays\n", written, count,
                    options.videoFile, written / options.fps);
        return 1;
    }
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[VIDEO] %d frames and %.3f s of sound written to '%s'\n", count, samplesDone / double(rate),
                options.videoFile);
    return 0;
}
