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
#include "player/console.h"
#include "player/framewriter.h"
#include "player/framestats.h"
#include "player/musicclock.h"
#include "gfx/ogldevice.h"
#include "player/screenhooks.h"
#include "player/showcheck.h"
#include "player/soundcheck.h"
#include "player/stopsignal.h"
#include "timeline/showclocks.h"
#include "sound/sound.h"
#include "player/version.h"
#include "player/videoexport.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/base/problem.h>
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

// The show needs data/script.txt in the working directory, a regular file
// (a device or a pipe would never end; the reader refuses and reports it).
// 0 when it is there, else the run's exit status: 2 in check mode for a
// script that is there but not a file, 1 otherwise.
int CheckScript(bool check) {
    NVorn::CFileReader probe(CDemoSystem::kDefaultScript);
    if (probe.IsOpen()) return 0; // an empty one is the load's to report
    if (!probe.WasMissing()) return check ? 2 : 1;
    char folder[4096];
    if (!getcwd(folder, sizeof(folder))) strcpy(folder, "?");
    NVorn::LogFAt(NVorn::ELogLevel::Error, "[DEMOSYS] Cannot open %s in the folder '%s': start the player in the folder that holds the "
                "show's data/\n",
                CDemoSystem::kDefaultScript, folder);
    return 1;
}

// Opens the device and checks the extensions; false ends the run with -1.
bool StartDevice(bool fullscreen, int width = kFrameWidth, int height = kFrameHeight) {
    if (!g_device->Open(width, height, fullscreen)) return false;
    g_device->SetTitle(kProgramTitle);
    GLenum status = glewInit();
    // Without a display the context is an EGL one, which GLEW's GLX probe
    // cannot see; the entry points load all the same.
    if (status == GLEW_ERROR_NO_GLX_DISPLAY) NVorn::Log("[OPENGL] GLEW: no GLX display (an EGL context)\n");
    else if (status != GLEW_OK)
        NVorn::LogFAt(NVorn::ELogLevel::Error, "Error: %s\n", reinterpret_cast<const char*>(glewGetErrorString(status)));
    NVorn::LogF("Status: Using GLEW %s\n", reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));
    if (!GLEW_ARB_vertex_shader || !GLEW_ARB_fragment_shader || !GLEW_ARB_shading_language_100) {
        NVorn::LogAt(NVorn::ELogLevel::Error, "No shaders\n");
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

// The export's file can be written (checked before anything loads): one
// line and false when not. A file made only for the check is removed.
bool VideoFileWritable(const char* path) {
    struct stat info;
    bool existed = stat(path, &info) == 0;
    FILE* probe = fopen(path, "ab");
    if (!probe) {
        NVorn::LogFAt(NVorn::ELogLevel::Error, "[VIDEO] Cannot write '%s': %s\n", path, strerror(errno));
        return false;
    }
    fclose(probe);
    if (!existed) remove(path);
    return true;
}

// Loads the show for -check and reports what the load found; 0 clean, 2
// with findings. The console shows only the findings and the summary.
int RunCheck(CDemoSystem& demo, bool json) {
    bool loaded = false;
    CCheckCollector findings;
    {
        CQuietConsole quiet;
        try {
            loaded = demo.Load();
        } catch (const CScriptError& e) {
            // Recorded, located, where it was raised.
            NVorn::LogF("FATAL: %s\n", e.Text());
        } catch (const NVorn::CError& e) {
            NVorn::ReportProblem(NVorn::ESeverity::Error, CDemoSystem::kDefaultScript, 0, 0, "%s", e.Text());
        }
        if (!loaded && findings.GetCount() == 0) {
            NVorn::ReportProblem(NVorn::ESeverity::Error, CDemoSystem::kDefaultScript, 0, 0, "the show did not load");
        }
        // The soundtrack the show would play (the script's, else the fixed
        // one) is its clock: one that cannot be decoded is a finding.
        CheckSoundtrack(demo.GetScriptSoundtrack().IsEmpty() ? CMusicClock::kSoundtrack
                                                             : demo.GetScriptSoundtrack().CStr());
        findings.Stop();
    }
    if (json) PrintShowCheckJson(findings, stdout);
    else PrintShowCheck(findings, stderr);
    return findings.GetCount() || !loaded ? 2 : 0;
}

// The end of a run, however it ends (a raised error included): the effect
// tree and the screen assets are released while their GL context still
// exists, then the device closes. What the leak report lists after this is
// a real leak.
class CRunEnd {
public:
    CRunEnd(CDemoSystem& demo, CScreenHooks& hooks) : m_demo(demo), m_hooks(hooks) {}
    ~CRunEnd() {
        m_demo.ReleaseEffects();
        m_hooks.Release();
        g_device->Close();
        Sound::Shutdown();
    }
    CRunEnd(const CRunEnd&) = delete;
    CRunEnd& operator=(const CRunEnd&) = delete;

private:
    CDemoSystem& m_demo;
    CScreenHooks& m_hooks;
};

} // namespace

int RunPlayer(const CPlayerOptions& options) {
    const uint64_t runStart = NVorn::GetCounter();
    // Before SDL starts: it leaves handlers that are already set alone.
    InstallStopSignals();
    if (int status = CheckScript(options.check)) return status;
    NVorn::RegisterImageFormats();
    RegisterEffectClasses();

    bool video = options.videoFile != nullptr;
    bool capture = options.captureDir != nullptr;
    if (capture && !CFrameWriter::PrepareFolder(options.captureDir, options.overwrite)) return 1;
    if (video && options.partFirst < 0 && !VideoFileWritable(options.videoFile)) return 2;
    if (video && options.jobs > 1) return RunVideoJobs(options);
    g_device->SetWindowlessAllowed(capture || video || options.check);
    g_device->SetOffscreenFirst(options.check);
    // Capture and export draw the 4:3 picture at the size it takes in the frame.
    CPictureRect picture = PictureRectIn(options.width, options.height);
    if (!StartDevice(!options.windowed && !capture && !video, picture.width, picture.height)) {
        g_device->Close();
        return -1;
    }

    CFlyCamera camera;
    CheckMachine(camera);

    CDemoSystem demo;
    demo.SetFixedStep(true); // the frame for a time is the same however it was reached
    CScreenHooks hooks;
    demo.SetHooks(&hooks);
    CRunEnd runEnd(demo, hooks);
    CFixedStepClock fixedClock(options.from, options.fps);
    CMusicClock music;
    CSeekingClock seekingMusic(music, static_cast<int>(std::llround(options.seek * 1000.0)));
    bool fixed = capture || video || options.bench;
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
        return RunCheck(demo, options.json);
    }

    CAuthoring authoring(options, !fixed);
    authoring.BeginLoad();
    if (!demo.Load()) return 1;
    // The script may name its soundtrack; else the fixed one plays.
    const char* soundtrack =
        demo.GetScriptSoundtrack().IsEmpty() ? CMusicClock::kSoundtrack : demo.GetScriptSoundtrack().CStr();
    music.SetPath(soundtrack);
    int startMs = authoring.EndLoad(demo);
    if (startMs >= 0) seekingMusic.SetSeekMs(startMs);
    if (capture || options.bench) Sound::SetMuted(true); // an export mixes the sound itself
    NVorn::LogFAt(NVorn::ELogLevel::Info, "[DEMOSYS] Playing '%s': %d effects%s\n", CDemoSystem::kDefaultScript,
                  demo.GetEffects().Count(), capture ? ", captured silently" : "");
    if (options.bench) {
        camera.Reset();
        SBenchRun run{options.from, CaptureEnd(options, soundtrack), options.fps, runStart, [&]() {
                          g_device->ResetMouseDelta();
                          LoadFrameMatrices(camera.GetViewMatrix());
                          demo.SetViewMatrix(camera.GetViewMatrix());
                      }};
        int status = RunBench(demo, fixedClock, run);
        return status;
    }
    if (video) {
        int status = RunVideoExport(options, soundtrack, fixedClock, [&]() {
            g_device->ResetMouseDelta();
            CMatrix4 view = camera.GetViewMatrix();
            LoadFrameMatrices(view);
            demo.SetViewMatrix(view);
            demo.Update();
            demo.Render();
        });
        return status;
    }

    int total = 0;
    CFrameWriter* writer = nullptr;
    if (capture) {
        double end = CaptureEnd(options, soundtrack);
        total = static_cast<int>(std::ceil((end - options.from) * options.fps - 1e-6));
        if (total < 1) {
            NVorn::LogFAt(NVorn::ELogLevel::Error, "[CAPTURE] Nothing to capture between %.3f s and %.3f s\n", options.from, end);
            return 1;
        }
        NVorn::LogFAt(NVorn::ELogLevel::Info, "[CAPTURE] %d frames at %g frames/s from %.3f s to '%s'\n", total, options.fps, options.from,
                    options.captureDir);
        writer = VORN_NEW(CFrameWriter, options.captureDir, total, options.width, options.height, options.format);
    }

    CDemoSystem* show = &demo; // replaced by each successful reload
    CFrameStats stats;
    const uint64_t loopStart = NVorn::GetCounter();
    const double frequency = static_cast<double>(NVorn::GetFrequency());
    double previous = 0, current = 0;
    bool complete = !capture;
    bool failed = false;
    camera.Reset();
    if (capture) fixedClock.SetFrame(-PreRollFrames(options.from, options.fps));
    for (;;) {
        if (g_device->IsKeyDown(kKeyEscape) || StopRequested()) break;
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
            if (fixedClock.GetFrame() >= 0 && !writer->Write(fixedClock.GetFrame())) {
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
        if (complete) NVorn::LogFAt(NVorn::ELogLevel::Info, "[CAPTURE] %d frames written to '%s'\n", total, options.captureDir);
        else if (!failed)
            NVorn::LogFAt(NVorn::ELogLevel::Warning, "[CAPTURE] Stopped after %d of %d frames\n",
                          fixedClock.GetFrame() > 0 ? fixedClock.GetFrame() : 0, total);
        if (complete) writer->ReportLeftovers(total);
        VORN_DELETE(writer);
    }
    stats.Log();
    // Stopped by a signal: closed cleanly. A show that plays ends as with
    // Escape (0); a capture cut short says so in its status (128 + signal).
    if (StopRequested() && !(capture && complete)) {
        NVorn::LogFAt(NVorn::ELogLevel::Warning, "[PLAYER] Stopped by signal %d\n", StopSignal());
        if (capture) return 128 + StopSignal();
    }
    return complete ? 0 : 1;
}
