// effect_show.cpp - the effect-test fixture: device, show folder, script
// text, frames on a settable clock.
#include "support/effect_show.h"

#include "effects/effect_registry.h"
#include "gfx/ogldevice.h"
#include <vorn/math/vecmath.h>

#include <vorn/base/sys.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/imageformat.h>
#include <vorn/func/stream.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#ifdef HAVE_REFLIBS
#include <png.h>
#endif

namespace {

// Publishes its "value" line's argument, of whatever kind the script wrote,
// under "value" (at Init, so it is there before any frame).
class CTestValue : public CEffect {
public:
    // The base Init runs first; then only the second value of the "value" line (index 1) is
    // published, and a line without it publishes nothing.
    void Init(CContainer& node) override {
        CEffect::Init(node);
        CContainer* line = node.Find("value");
        if (line && line->GetValueCount() > 1) SetValue("value", line->GetValue(1));
    }
};

} // namespace

// The samples as stored: no gamma correction (the engine's reader applies
// none), grey and palette expanded, 16-bit samples cut to their high byte.
bool ReadReferencePng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
#ifdef HAVE_REFLIBS
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng jumps back here on a decode error, which skips the block with ok still false.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        // EXPAND turns palette and low-bit grey into 8-bit samples, GRAY_TO_RGB makes grey three
        // channels, STRIP_16 keeps the high byte.
        png_read_png(png, info, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_GRAY_TO_RGB, nullptr);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        int channels = png_get_channels(png, info);
        png_bytepp rows = png_get_rows(png, info);
        // Filled with 255 first, so a three-channel image reads as opaque RGBA.
        rgba.assign(static_cast<size_t>(width) * height * 4, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels && c < 4; ++c) rgba[(static_cast<size_t>(y) * width + x) * 4 + c] = rows[y][x * channels + c];
        // Other channel counts still fill rgba but report false.
        ok = channels == 3 || channels == 4;
    }
    // Frees whatever was created, also when the info struct could not be made.
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    fclose(file);
    return ok;
#else
    (void)path;
    (void)width;
    (void)height;
    (void)rgba;
    return false;
#endif
}

void RegisterEffectsForTests() {
    static bool done = false;
    if (done) return;
    // Set before registering, so a second call never registers twice.
    done = true;
    NVorn::RegisterImageFormats();
    RegisterEffectClasses();
    NVorn::Register("CTestValue", "testvalue", VORN_CLASS_FACTORY(CTestValue));
}

void CEffectShowTest::SetUp() {
    device = OpenTestDevice();
    // A failed ASSERT in SetUp skips the test body, and TearDown still runs.
    ASSERT_NE(device, nullptr) << "no OpenGL device (run under xvfb-run)";
    RegisterEffectsForTests();
    char folder[4096];
    ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
    // Saved so TearDown can return here; running inside the show folder makes "data/..." paths
    // resolve.
    m_previousFolder = folder;
    ASSERT_EQ(chdir(m_show.c_str()), 0) << m_show;
    device->ResetState();
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Fill(0, 0, 0);
}

void CEffectShowTest::TearDown() {
    // Effects are released while the device is still open; then its state is reset and checked for
    // a GL error left behind.
    if (demo) demo->ReleaseEffects();
    demo.reset();
    if (device) {
        device->ResetState();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    if (!m_previousFolder.empty()) {
        EXPECT_EQ(chdir(m_previousFolder.c_str()), 0);
    }
}

void CEffectShowTest::Build(const std::string& script) {
    // A second Build in one test releases the previous show's effects first.
    if (demo) demo->ReleaseEffects();
    demo.reset(new CDemoSystem);
    demo->SetClock(&m_clock);
    CContainer root;
    NVorn::CMemoryReader reader(script.data(), static_cast<int>(script.size()));
    root.Parse(reader, "test.txt");
    ASSERT_TRUE(demo->Build(root));
}

void CEffectShowTest::Frame(float seconds) {
    // Rounded to whole milliseconds: 1.25 s gives 1250, 0.0334 s gives 33.
    m_clock.ms = static_cast<int>(seconds * 1000.0f + 0.5f);
    // The player's projection: 90 degrees vertical, 4:3.
    float h = NVorn::Tan(0.7853982f) * 0.0001f;
    CMatrix4 projection = CMatrix4::Frustum(0.0001f, 100.0f, h * 1.3333334f, -h * 1.3333334f, h, -h);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    demo->SetViewMatrix(CMatrix4());
    demo->Update();
    demo->Render();
}

void CEffectShowTest::Fill(int r, int g, int b) {
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The clear colour is set back to transparent black so later clears are unaffected.
    glClearColor(0, 0, 0, 0);
}

CEffect* CEffectShowTest::Named(const char* name) {
    int i = demo->FindEffect(name);
    // FindEffect's negative result becomes null.
    return i < 0 ? nullptr : demo->GetEffects()[i];
}

void* CEffectShowTest::PointerAt(const char* path) {
    CVariant v;
    if (!demo->LookupValue(path, v) || v.GetKind() != CVariant::kPointer) return nullptr;
    return v.ToPointer();
}
