// player.cpp - the program's run: opens the device, checks for GLSL, loads
// the show and runs the frame loop until Escape or a close request. Capture
// mode plays on a fixed clock and writes every frame as a TGA file; check
// mode loads the show and reports what is wrong with it.
#include "player/player.h"

#include "timeline/demosystem.h"
#include "player/authoring.h"
#include "player/bench.h"
#include "effects/effect_registry.h"
#include "player/flycamera.h"
#include "player/framestats.h"
#include "player/musicclock.h"
#include "gfx/ogldevice.h"
#include "player/screenhooks.h"
#include "player/showcheck.h"
#include "timeline/showclocks.h"
#include "sound/sound.h"
#include "player/version.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/sys.h>
#include <vorn/ext/loader/tga/tgaformat.h>
#include <vorn/func/filestream.h>
#include <vorn/func/image.h>
#include <vorn/func/imageformat.h>

#include <GL/glew.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kFrameWidth = 640;
const int kFrameHeight = 480;

// Step 8 of start-up: the first development machine runs as is, the second
// flies with inverted pitch, any other machine is named in the log.
void CheckMachine(CFlyCamera& camera) {
    const char* computer = NVorn::GetComputerName();
    const char* first = getenv("TIDEWATER_DEV_MACHINE_1");
    const char* second = getenv("TIDEWATER_DEV_MACHINE_2");
    if (first && *first && !strcmp(computer, first)) return;
    if (second && *second && !strcmp(computer, second)) {
        camera.invertPitch = true;
        return;
    }
    NVorn::Log("WHAT COMPUTER IS THIS?\n");
}

// The show needs data/script.txt in the working directory.
bool ScriptIsHere() {
    NVorn::CFileReader probe(CDemoSystem::kDefaultScript);
    if (probe.IsOpen()) return true;
    char folder[4096];
    if (!getcwd(folder, sizeof(folder))) strcpy(folder, "?");
    NVorn::LogF("[DEMOSYS] Cannot open %s in the folder '%s': start the player in the folder that holds the "
                "show's data/\n",
                CDemoSystem::kDefaultScript, folder);
    return false;
}

// Opens the device and checks the extensions; false ends the run with -1.
bool StartDevice(bool fullscreen) {
    if (!g_device->Open(kFrameWidth, kFrameHeight, fullscreen)) return false;
    g_device->SetTitle(kProgramTitle);
    GLenum status = glewInit();
    if (status != GLEW_OK) NVorn::LogF("Error: %s\n", reinterpret_cast<const char*>(glewGetErrorString(status)));
    NVorn::LogF("Status: Using GLEW %s\n", reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));
    if (!GLEW_ARB_vertex_shader || !GLEW_ARB_fragment_shader || !GLEW_ARB_shading_language_100) {
        NVorn::Log("No shaders\n");
        return false;
    }
    NVorn::Log("Got shader extentions\n");
    GLint units = 0, imageUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &imageUnits);
    NVorn::LogF("Texture units: %d/%d\n", units, imageUnits);
    return true;
}

// The 90-degree projection and the camera's view.
void LoadFrameMatrices(const CMatrix4& view) {
    float h = NVorn::Tan(0.7853982f) * 0.0001f;
    float w = h * 1.3333334f;
    CMatrix4 projection = CMatrix4::Frustum(0.0001f, 100.0f, w, -w, h, -h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLoadMatrixf(view.m);
}

// Writes frames as DIR/frame_000000.tga (24-bit, top row first) and shows
// progress on one updating line of standard error.
class CFrameWriter {
public:
    CFrameWriter(const char* folder, int total) : m_folder(folder), m_total(total) {
        m_rgba = static_cast<uint8_t*>(VORN_ALLOC(kFrameWidth * kFrameHeight * 4));
        NVorn::CImage::CFormat bgr = NVorn::CImage::CFormat::MakeFormat(NVorn::CImage::CFormat::MODEL_RGB, 0x08080800,
                                                                        0x020100FF);
        bgr.SetSize(kFrameWidth, kFrameHeight);
        m_image.Create(bgr);
        m_start = NVorn::GetCounter();
    }
    ~CFrameWriter() { VORN_FREE(m_rgba); }

    // The folder exists (made when missing) and takes files.
    static bool PrepareFolder(const char* folder) {
        if (mkdir(folder, 0777) != 0 && errno != EEXIST) {
            NVorn::LogF("[CAPTURE] Cannot create the folder '%s': %s\n", folder, strerror(errno));
            return false;
        }
        struct stat info;
        if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
            NVorn::LogF("[CAPTURE] '%s' is not a folder\n", folder);
            return false;
        }
        return true;
    }

    // Reads the frame about to be presented and writes it; false (logged)
    // when the file cannot be written.
    bool Write(int frame) {
        if (!g_device->ReadFrame(m_rgba)) return false;
        uint8_t* out = m_image.GetPixels();
        for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) {
            out[i * 3 + 0] = m_rgba[i * 4 + 2];
            out[i * 3 + 1] = m_rgba[i * 4 + 1];
            out[i * 3 + 2] = m_rgba[i * 4 + 0];
        }
        NVorn::String path = NVorn::String::Formatted("%s/frame_%06d.tga", m_folder, frame);
        NVorn::CFileWriter file(path, 0);
        NVorn::CTGAFormat tga;
        bool ok = file.IsOpen() && tga.Write(file, m_image) && file.Flush();
        file.Close();
        if (!ok) {
            EndProgress();
            NVorn::LogF("[CAPTURE] Cannot write '%s'\n", path.CStr());
            return false;
        }
        ShowProgress(frame + 1);
        return true;
    }

    // Progress at most four times a second, and always for the last frame.
    void ShowProgress(int done) {
        double elapsed = NVorn::CounterSeconds(m_start, NVorn::GetCounter());
        if (done < m_total && elapsed - m_lastShown < 0.25) return;
        m_lastShown = elapsed;
        fprintf(stderr, "\r[CAPTURE] frame %d of %d, %.1f frames/s ", done, m_total, elapsed > 0 ? done / elapsed : 0.0);
        fflush(stderr);
        m_lineOpen = true;
    }
    void EndProgress() {
        if (m_lineOpen) fputc('\n', stderr);
        m_lineOpen = false;
    }

private:
    const char* m_folder;
    int m_total;
    uint8_t* m_rgba;
    NVorn::CImage m_image;
    uint64_t m_start;
    double m_lastShown = -1;
    bool m_lineOpen = false;
};

// The capture's end: -to, else the soundtrack's length, else 60 seconds.
double CaptureEnd(const CPlayerOptions& options) {
    if (options.hasTo) return options.to;
    int stream = Sound::OpenStream(CMusicClock::kSoundtrack);
    int length = stream ? Sound::GetStreamLength(stream) : 0;
    if (stream) Sound::CloseStream(stream);
    return length > 0 ? length / 1000.0 : 60.0;
}

// Loads the show for -check and reports; 0 clean, 2 with problems.
int RunCheck(CDemoSystem& demo) {
    bool loaded = false;
    CErrorLineSink errors;
    try {
        loaded = demo.Load();
    } catch (const NVorn::CError& e) {
        // A script error logged its located line already (and so is listed).
        NVorn::LogF("FATAL: %s\n", e.Text());
    }
    // The report runs with the collector stopped, so it does not list itself.
    errors.Stop();
    int problems = ReportShowCheck(demo, errors);
    if (!loaded) NVorn::Log("[CHECK] the show did not load\n");
    return problems || !loaded ? 2 : 0;
}

} // namespace

int RunPlayer(const CPlayerOptions& options) {
    const uint64_t runStart = NVorn::GetCounter();
    if (!ScriptIsHere()) return 1;
    NVorn::RegisterImageFormats();
    RegisterEffectClasses();

    bool capture = options.captureDir != nullptr;
    if (capture && !CFrameWriter::PrepareFolder(options.captureDir)) return 1;
    g_device->SetWindowlessAllowed(capture || options.check);
    if (!StartDevice(!options.windowed)) {
        g_device->Close();
        return -1;
    }

    CFlyCamera camera;
    CheckMachine(camera);

    CDemoSystem demo;
    CScreenHooks hooks;
    demo.SetHooks(&hooks);
    CFixedStepClock fixedClock(options.from, options.fps);
    CMusicClock music;
    CSeekingClock seekingMusic(music, static_cast<int>(std::llround(options.seek * 1000.0)));
    bool fixed = capture || options.bench;
    if (fixed || options.check) {
        // Unattended: no sound out, no mouse grab, no seeking.
        hooks.SetSeekKeysEnabled(false);
        g_device->SetMouseCapture(false);
        g_device->SetSwapInterval(0);
    }
    demo.SetClock(fixed ? static_cast<CShowClock*>(&fixedClock) : static_cast<CShowClock*>(&seekingMusic));
    // Sound first, then the show's tree (its hooks and script).
    StartSound(!fixed && !options.check);

    if (options.check) {
        int status = RunCheck(demo);
        g_device->Close();
        return status;
    }

    CAuthoring authoring(options, !fixed);
    authoring.BeginLoad();
    if (!demo.Load()) {
        g_device->Close();
        return 1;
    }
    int startMs = authoring.EndLoad(demo);
    if (startMs >= 0) seekingMusic.SetSeekMs(startMs);
    if (fixed) Sound::SetMuted(true);
    if (options.bench) {
        camera.Reset();
        SBenchRun run{options.from, CaptureEnd(options), options.fps, runStart, [&]() {
                          g_device->ResetMouseDelta();
                          LoadFrameMatrices(camera.GetViewMatrix());
                          demo.SetViewMatrix(camera.GetViewMatrix());
                      }};
        int status = RunBench(demo, fixedClock, run);
        g_device->Close();
        return status;
    }

    int total = 0;
    CFrameWriter* writer = nullptr;
    if (capture) {
        double end = CaptureEnd(options);
        total = static_cast<int>(std::ceil((end - options.from) * options.fps - 1e-6));
        if (total < 1) {
            NVorn::LogF("[CAPTURE] Nothing to capture between %.3f s and %.3f s\n", options.from, end);
            g_device->Close();
            return 1;
        }
        NVorn::LogF("[CAPTURE] %d frames at %g frames/s from %.3f s to '%s'\n", total, options.fps, options.from,
                    options.captureDir);
        writer = VORN_NEW(CFrameWriter, options.captureDir, total);
    }

    CDemoSystem* show = &demo; // replaced by each successful reload
    CFrameStats stats;
    const uint64_t loopStart = NVorn::GetCounter();
    const double frequency = static_cast<double>(NVorn::GetFrequency());
    double previous = 0, current = 0;
    bool complete = !capture;
    bool failed = false;
    camera.Reset();
    for (;;) {
        if (g_device->IsKeyDown(kKeyEscape)) break;
        VORN_ASSERT(NVorn::CheckMemory(true));
        previous = current;
        current = static_cast<double>(NVorn::GetCounter() - loopStart) / frequency;
        if (capture) g_device->ResetMouseDelta(); // the capture's view never moves
        else camera.Update(static_cast<float>(current - previous), *g_device);
        CMatrix4 view = camera.GetViewMatrix();
        LoadFrameMatrices(view);
        show = authoring.BeforeUpdate(show, current);
        show->SetViewMatrix(view);
        show->Update();
        show->Render();
        authoring.AfterRender(*show, hooks.GetFont());
        if (capture) {
            if (!writer->Write(fixedClock.GetFrame())) {
                failed = true;
                break;
            }
            fixedClock.NextFrame();
        }
        g_device->Present();
        stats.AddShowFrame(current - previous, show->GetShowTime(), GetShowEnd(*show));
        authoring.AddFrame(current - previous);
        if (capture && fixedClock.GetFrame() >= total) {
            complete = true;
            break;
        }
        if (!g_device->PumpMessages()) break;
    }

    if (writer) {
        writer->EndProgress();
        if (complete) NVorn::LogF("[CAPTURE] %d frames written to '%s'\n", total, options.captureDir);
        else if (!failed) NVorn::LogF("[CAPTURE] Stopped after %d of %d frames\n", fixedClock.GetFrame(), total);
        VORN_DELETE(writer);
    }
    stats.Log();
    g_device->Close();
    return complete ? 0 : 1;
}
