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
#include "player/framewriter.h"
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

// The capture's end: -to, else the soundtrack's length, else 60 seconds.
double CaptureEnd(const CPlayerOptions& options, const char* soundtrack) {
    if (options.hasTo) return options.to;
    int stream = Sound::OpenStream(soundtrack);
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
    if (capture && !CFrameWriter::PrepareFolder(options.captureDir, options.overwrite)) return 1;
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
    // The script may name its soundtrack; else the fixed one plays.
    const char* soundtrack =
        demo.GetScriptSoundtrack().IsEmpty() ? CMusicClock::kSoundtrack : demo.GetScriptSoundtrack().CStr();
    music.SetPath(soundtrack);
    int startMs = authoring.EndLoad(demo);
    if (startMs >= 0) seekingMusic.SetSeekMs(startMs);
    if (fixed) Sound::SetMuted(true);
    if (options.bench) {
        camera.Reset();
        SBenchRun run{options.from, CaptureEnd(options, soundtrack), options.fps, runStart, [&]() {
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
        double end = CaptureEnd(options, soundtrack);
        total = static_cast<int>(std::ceil((end - options.from) * options.fps - 1e-6));
        if (total < 1) {
            NVorn::LogF("[CAPTURE] Nothing to capture between %.3f s and %.3f s\n", options.from, end);
            g_device->Close();
            return 1;
        }
        NVorn::LogF("[CAPTURE] %d frames at %g frames/s from %.3f s to '%s'\n", total, options.fps, options.from,
                    options.captureDir);
        writer = VORN_NEW(CFrameWriter, options.captureDir, total, kFrameWidth, kFrameHeight, options.format);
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
        if (!capture && !options.stay && options.loopEnd < 0 && ShowHasEnded(seekingMusic)) break;
    }

    if (writer) {
        writer->EndProgress();
        if (complete) NVorn::LogF("[CAPTURE] %d frames written to '%s'\n", total, options.captureDir);
        else if (!failed) NVorn::LogF("[CAPTURE] Stopped after %d of %d frames\n", fixedClock.GetFrame(), total);
        if (complete) writer->ReportLeftovers(total);
        VORN_DELETE(writer);
    }
    stats.Log();
    g_device->Close();
    return complete ? 0 : 1;
}
