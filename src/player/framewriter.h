// framewriter.h - capture output: every frame as DIR/frame_000000.tga (or
// .png), with progress on one updating line of standard error.
//
// A capture never writes over frames it did not write unless asked to: a
// folder already holding frame files is refused without -overwrite, and even
// then nothing is deleted (older frames past the new last one are named in
// the log). PNG goes through Debian's libpng; TGA through the engine's codec.
// Depends on: device (ReadFrame), image, TGA codec, file streams, libpng.
#pragma once

#include <vorn/func/image.h>

#include <cstdint>

enum class ECaptureFormat { Tga, Png };

// "tga" or "png" into format; false for any other name.
bool ParseCaptureFormat(const char* name, ECaptureFormat& format);
const char* CaptureExtension(ECaptureFormat format);

// Frame files (frame_NNNNNN.tga or .png) already in folder; 0 when it is
// missing or empty of them.
int CountFrameFiles(const char* folder);

class CFrameWriter {
public:
    CFrameWriter(const char* folder, int total, int width, int height, ECaptureFormat format);
    ~CFrameWriter();
    CFrameWriter(const CFrameWriter&) = delete;
    CFrameWriter& operator=(const CFrameWriter&) = delete;

    // The folder exists (made when missing), takes files, and holds no frame
    // files unless overwrite is set. False with one log line saying why.
    static bool PrepareFolder(const char* folder, bool overwrite);

    // Reads the frame about to be presented and writes it; false (logged)
    // when the file cannot be written.
    bool Write(int frame);
    void EndProgress();
    // Logs the frame files past the last one written that an earlier capture
    // left in the folder (never deleted).
    void ReportLeftovers(int written) const;

private:
    bool WriteTga(const char* path);
    bool WritePng(const char* path);
    void ShowProgress(int done);

    const char* m_folder;
    int m_total;
    int m_width;
    int m_height;
    ECaptureFormat m_format;
    uint8_t* m_rgba;
    NVorn::CImage m_image;
    uint64_t m_start;
    double m_lastShown = -1;
    bool m_lineOpen = false;
};
