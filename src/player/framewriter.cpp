// framewriter.cpp - capture output in TGA or PNG.
#include "player/framewriter.h"

#include "gfx/ogldevice.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/ext/loader/tga/tgaformat.h>
#include <vorn/func/filestream.h>
#include <vorn/func/string.h>

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// frame_ + six or more digits + .tga or .png: the names a capture writes.
bool IsFrameFileName(const char* name) {
    // strncmp returns nonzero on a mismatch; seven or more digits also match, and the extension
    // must end the name exactly.
    if (strncmp(name, "frame_", 6)) return false;
    const char* p = name + 6;
    int digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    return digits >= 6 && (!strcmp(p, ".tga") || !strcmp(p, ".png"));
}

} // namespace

bool ParseCaptureFormat(const char* name, ECaptureFormat& format) {
    if (!strcmp(name, "tga")) format = ECaptureFormat::Tga;
    else if (!strcmp(name, "png")) format = ECaptureFormat::Png;
    else return false;
    return true;
}

// Any format other than Png maps to "tga".
const char* CaptureExtension(ECaptureFormat format) { return format == ECaptureFormat::Png ? "png" : "tga"; }

int CountFrameFiles(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return 0;
    int count = 0;
    // Only names are checked; readdir also yields "." and "..", which fail the prefix test.
    while (dirent* entry = readdir(dir)) {
        if (IsFrameFileName(entry->d_name)) ++count;
    }
    closedir(dir);
    return count;
}

CFrameWriter::CFrameWriter(const char* folder, int total, int width, int height, ECaptureFormat format)
    : m_folder(folder), m_total(total), m_width(width), m_height(height), m_format(format) {
    // Four bytes per pixel for ReadFrame, so 640 x 480 takes 1,228,800 bytes; the image below is
    // created once here and refilled for every TGA.
    m_rgba = static_cast<uint8_t*>(VORN_ALLOC(width * height * 4));
    NVorn::CImage::CFormat bgr =
        NVorn::CImage::CFormat::MakeFormat(NVorn::CImage::CFormat::MODEL_RGB, 0x08080800, 0x020100FF);
    bgr.SetSize(width, height);
    m_image.Create(bgr);
    // Start of the capture, the base for the progress rate.
    m_start = NVorn::GetCounter();
}

CFrameWriter::~CFrameWriter() { VORN_FREE(m_rgba); }

bool CFrameWriter::PrepareFolder(const char* folder, bool overwrite) {
    // EEXIST is accepted since the folder may already be there, but it also comes for a file of
    // that name, which the stat check below refuses.
    if (mkdir(folder, 0777) != 0 && errno != EEXIST) {
        NVorn::LogF("[CAPTURE] Cannot create the folder '%s': %s\n", folder, strerror(errno));
        return false;
    }
    struct stat info;
    if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
        NVorn::LogF("[CAPTURE] '%s' is not a folder\n", folder);
        return false;
    }
    // Refused only with frame files present; other files in the folder are allowed.
    int existing = CountFrameFiles(folder);
    if (existing > 0 && !overwrite) {
        NVorn::LogF("[CAPTURE] '%s' already holds %d frame file%s: capture into an empty folder, or give -overwrite "
                    "to write over them\n",
                    folder, existing, existing == 1 ? "" : "s");
        return false;
    }
    return true;
}

bool CFrameWriter::Write(int frame) {
    if (!g_device->ReadFrame(m_rgba)) return false;
    // Folder "out", frame 42 and PNG give "out/frame_000042.png".
    NVorn::String path = NVorn::String::Formatted("%s/frame_%06d.%s", m_folder, frame, CaptureExtension(m_format));
    bool ok = m_format == ECaptureFormat::Png ? WritePng(path.CStr()) : WriteTga(path.CStr());
    // A failed read returned false above without a log line; a failed write ends the progress line
    // first so the log message starts on a line of its own.
    if (!ok) {
        EndProgress();
        NVorn::LogF("[CAPTURE] Cannot write '%s'\n", path.CStr());
        return false;
    }
    // frame + 1 is the count done, since frame numbers start at 0.
    ShowProgress(frame + 1);
    return true;
}

// 24-bit, top row first.
bool CFrameWriter::WriteTga(const char* path) {
    uint8_t* out = m_image.GetPixels();
    for (int i = 0; i < m_width * m_height; ++i) {
        // Swaps the first and third byte of each pixel and drops the fourth, turning RGBA into the
        // order the image was created with.
        out[i * 3 + 0] = m_rgba[i * 4 + 2];
        out[i * 3 + 1] = m_rgba[i * 4 + 1];
        out[i * 3 + 2] = m_rgba[i * 4 + 0];
    }
    NVorn::CFileWriter file(path, 0);
    NVorn::CTGAFormat tga;
    // Short-circuit: nothing is written to a file that failed to open, and Close runs either way.
    bool ok = file.IsOpen() && tga.Write(file, m_image) && file.Flush();
    file.Close();
    return ok;
}

// 8-bit RGB, no alpha (the frame's alpha is whatever the effects left).
bool CFrameWriter::WritePng(const char* path) {
    FILE* file = fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    // On an error libpng jumps back here with setjmp returning nonzero, skipping to the cleanup;
    // ok is volatile so its value holds after that jump.
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, m_width, m_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Fast settings: capture runs at many frames a second.
        png_set_compression_level(png, 1);
        png_set_filter(png, 0, PNG_FILTER_SUB);
        png_write_info(png, info);
        // The rows hold RGBA: the filler setting drops the fourth byte.
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        // Each row starts m_width * 4 bytes after the previous one, in the buffer's row order.
        for (int y = 0; y < m_height; ++y) png_write_row(png, m_rgba + y * m_width * 4);
        png_write_end(png, nullptr);
        ok = true;
    }
    // Null is passed for a struct that was never created.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // A failing fclose, where buffered data may not reach the file, also fails the frame.
    if (fclose(file) != 0) ok = false;
    return ok;
}

// Progress at most four times a second, and always for the last frame.
void CFrameWriter::ShowProgress(int done) {
    double elapsed = NVorn::CounterSeconds(m_start, NVorn::GetCounter());
    // m_lastShown starts at -1, so the first call always prints; the last frame (done == m_total)
    // skips the quarter-second wait.
    if (done < m_total && elapsed - m_lastShown < 0.25) return;
    m_lastShown = elapsed;
    // The carriage return goes back to the line's start so each update overwrites the last; 120
    // frames in 4 seconds show 30.0 frames/s.
    fprintf(stderr, "\r[CAPTURE] frame %d of %d, %.1f frames/s ", done, m_total, elapsed > 0 ? done / elapsed : 0.0);
    fflush(stderr);
    m_lineOpen = true;
}

void CFrameWriter::EndProgress() {
    // The newline is written once, and only after a progress line was printed.
    if (m_lineOpen) fputc('\n', stderr);
    m_lineOpen = false;
}

void CFrameWriter::ReportLeftovers(int written) const {
    DIR* dir = opendir(m_folder);
    if (!dir) return;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (!IsFrameFileName(entry->d_name)) continue;
        // atoi reads the digits after "frame_": "frame_000123.tga" gives 123.
        int number = atoi(entry->d_name + 6);
        // IsFrameFileName ensured a '.', so strrchr finds one. With 100 frames written as PNG,
        // frame_000150.png and frame_000010.tga both count as leftovers.
        bool ours = number < written && !strcmp(strrchr(entry->d_name, '.') + 1, CaptureExtension(m_format));
        if (!ours) ++count;
    }
    closedir(dir);
    if (count) {
        NVorn::LogF("[CAPTURE] %d older frame file%s in '%s' %s not part of this capture (left as they were)\n", count,
                    count == 1 ? "" : "s", m_folder, count == 1 ? "is" : "are");
    }
}
