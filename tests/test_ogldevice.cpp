// test_ogldevice.cpp - the OpenGL device on a real context (Mesa under Xvfb):
// window and frame, input through the event stream, render-state helpers,
// 2D projection, bitmap-font text and the reference grid, with pixels read
// back from the frame.
#include "gfx/ogldevice.h"
#include "support/capture_sink.h"
#include "support/gl_fixture.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = OpenTestDevice();
        ASSERT_NE(device, nullptr) << "no OpenGL device (run under xvfb-run)";
        ResetTestFrame();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    // A frame-sized font: one 16 x 16 cell per code, all transparent except
    // the listed codes, whose cells get an opaque white bar over their two
    // leftmost columns.
    CTexture* MakeBarFont(const std::vector<int>& codes) {
        std::vector<uint8_t> texels(256 * 256 * 4, 0);
        for (int code : codes) {
            int column = code % 16, row = code / 16;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 2; ++x) {
                    uint8_t* p = &texels[((row * 16 + y) * 256 + column * 16 + x) * 4];
                    p[0] = p[1] = p[2] = p[3] = 255;
                }
            }
        }
        CTexture* font = new CTexture{};
        glGenTextures(1, &font->name);
        glBindTexture(GL_TEXTURE_2D, font->name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        font->minFilter = GL_NEAREST;
        font->magFilter = GL_NEAREST;
        font->wrapS = GL_REPEAT;
        font->wrapT = GL_REPEAT;
        font->width = font->height = 256;
        font->target = GL_TEXTURE_2D;
        return font;
    }

    COGLDevice* device = nullptr;
};

TEST_F(DeviceTest, OpensA640By480FrameWithTheRequiredBuffers) {
    CSize size = device->GetSize();
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 480);
    CSize window = device->GetWindowSize();
    EXPECT_GE(window.width, 640);
    EXPECT_GE(window.height, 480);
    GLint alpha = 0, depth = 0, stencil = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_GE(alpha, 8);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    // A compatibility context: the fixed-function matrix stack exists.
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DeviceTest, SecondOpenFailsWithOneLogLine) {
    CCaptureSink sink;
    EXPECT_FALSE(device->Open(640, 480, false));
    EXPECT_TRUE(sink.Contains("opengl: Error creating window"));
    EXPECT_EQ(device->GetSize().width, 640);
}

TEST_F(DeviceTest, ClearedFrameReadsBackEverywhereAndSurvivesPresent) {
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CFrame frame = ReadTestFrame();
    ASSERT_EQ(frame.width, 640);
    for (int y : {0, 239, 479})
        for (int x : {0, 320, 639}) EXPECT_TRUE(Near(frame.At(x, y), 255, 0, 0)) << x << "," << y;
    device->Present();
    device->PumpMessages();
    // Drawing goes on into the same frame after Present.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(Near(ReadTestFrame().At(10, 10), 0, 0, 255));
}

TEST_F(DeviceTest, ReadFrameGivesTheTopRowFirst) {
    // Bottom half green, top half black, drawn in GL's bottom-up space.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 640, 240);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    CFrame frame = ReadTestFrame();
    EXPECT_TRUE(Near(frame.At(5, 5), 0, 0, 0));
    EXPECT_TRUE(Near(frame.At(5, 474), 0, 255, 0));
}

TEST_F(DeviceTest, KeysFollowTheEventStreamByVirtualKey) {
    struct Case {
        int virtualKey;
        SDL_Scancode scancode;
    };
    const Case cases[] = {
        {27, SDL_SCANCODE_ESCAPE}, {87, SDL_SCANCODE_W},     {65, SDL_SCANCODE_A},
        {83, SDL_SCANCODE_S},      {68, SDL_SCANCODE_D},     {16, SDL_SCANCODE_RSHIFT},
        {17, SDL_SCANCODE_LCTRL},  {74, SDL_SCANCODE_J},     {75, SDL_SCANCODE_K},
        {76, SDL_SCANCODE_L},      {48, SDL_SCANCODE_0},     {49, SDL_SCANCODE_1},
        {112, SDL_SCANCODE_F1},    {32, SDL_SCANCODE_SPACE}, {160, SDL_SCANCODE_LSHIFT},
    };
    for (const Case& c : cases) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = c.scancode;
        SDL_PushEvent(&event);
        device->PumpMessages();
        EXPECT_TRUE(device->IsKeyDown(c.virtualKey)) << c.virtualKey;
        event.type = SDL_KEYUP;
        SDL_PushEvent(&event);
        device->PumpMessages();
        EXPECT_FALSE(device->IsKeyDown(c.virtualKey)) << c.virtualKey;
    }
    // A tap within one pump is seen by the next frame, then forgotten.
    SDL_Event tap{};
    tap.type = SDL_KEYDOWN;
    tap.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    SDL_PushEvent(&tap);
    tap.type = SDL_KEYUP;
    SDL_PushEvent(&tap);
    device->PumpMessages();
    EXPECT_TRUE(device->IsKeyDown(27)) << "a short tap was lost";
    device->PumpMessages();
    EXPECT_FALSE(device->IsKeyDown(27));
    EXPECT_FALSE(device->IsKeyDown(0));
    EXPECT_FALSE(device->IsKeyDown(100000));
    EXPECT_FALSE(device->IsKeyDown(-3));
}

TEST_F(DeviceTest, MouseMotionCountsOnlyWithTheFocus) {
    auto pushFocus = [](bool gained) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
    };
    auto pushMotion = [](int dx, int dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        SDL_PushEvent(&event);
    };
    device->SetMouseCapture(false); // the test's events only, no real grab
    pushFocus(true);
    device->PumpMessages();
    device->SetMouseCapture(true);
    device->ResetMouseDelta();
    pushMotion(5, -3);
    pushMotion(2, 10);
    device->PumpMessages();
    EXPECT_FLOAT_EQ(device->GetMouseDelta().x, 7);
    EXPECT_FLOAT_EQ(device->GetMouseDelta().y, 7);
    // Reading does not reset.
    EXPECT_FLOAT_EQ(device->GetMouseDelta().x, 7);

    device->SetMouseCapture(false);
    pushFocus(false);
    pushMotion(100, 100);
    device->PumpMessages();
    EXPECT_FLOAT_EQ(device->GetMouseDelta().x, 7) << "motion without the focus counted";

    // Gaining the focus starts from zero.
    pushFocus(true);
    device->PumpMessages();
    EXPECT_FLOAT_EQ(device->GetMouseDelta().x, 0);
    device->ResetMouseDelta();
    pushFocus(false);
    device->PumpMessages();
    device->SetMouseCapture(true);
}

TEST_F(DeviceTest, CloseRequestEndsThePump) {
    // A quit event is read once; the device remembers it.
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_FALSE(device->QuitRequested());
    SDL_PushEvent(&event);
    EXPECT_FALSE(device->PumpMessages());
    EXPECT_TRUE(device->QuitRequested());
}

TEST_F(DeviceTest, ResetStateGivesTheCleanSlate) {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_ALPHA_TEST);
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    for (int unit = 0; unit < 4; ++unit) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_TEXTURE_CUBE_MAP);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableVertexAttribArrayARB(3);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthFunc(GL_ALWAYS);

    device->ResetState();

    EXPECT_EQ(device->GetCurrentProgram(), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLboolean depthMask = GL_FALSE, colorMask[4] = {};
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_TRUE(depthMask);
    for (GLboolean m : colorMask) EXPECT_TRUE(m);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    GLfloat color[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, color);
    for (GLfloat c : color) EXPECT_FLOAT_EQ(c, 1);
    for (int unit = 0; unit < 4; ++unit) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP)) << unit;
    }
    device->ResetState();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLint attributeEnabled = 1;
    glGetVertexAttribivARB(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &attributeEnabled);
    EXPECT_EQ(attributeEnabled, 0);
    // Left alone: blend function and depth function.
    GLint blendSource = 0, depthFunc = 0;
    glGetIntegerv(GL_BLEND_SRC, &blendSource);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(blendSource, GL_ONE);
    EXPECT_EQ(depthFunc, GL_ALWAYS);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LESS);
}

TEST_F(DeviceTest, SetBlendLeavesTheFunctionForMinusOne) {
    glBlendFunc(GL_ONE, GL_ZERO);
    device->SetBlend(true, GL_SRC_ALPHA, GL_ONE);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE);
    device->SetBlend(false);
    glGetIntegerv(GL_BLEND_SRC, &source);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(source, GL_SRC_ALPHA);
    glBlendFunc(GL_ONE, GL_ZERO);
}

TEST_F(DeviceTest, BindNullTextureLeavesTheUnitActiveAndDisabled) {
    glActiveTextureARB(GL_TEXTURE2_ARB);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_1D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    device->BindTexture(2, nullptr);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE2_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    device->ResetState();
}

TEST_F(DeviceTest, Begin2DMapsScreenSpaceWithTheOriginTopLeft) {
    device->Begin2D(640, 480);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    // A 10 x 10 square at (20, 30) from the top left, at z = -1.
    glColor4f(1, 1, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(20, 30, -1);
    glVertex3f(30, 30, -1);
    glVertex3f(30, 40, -1);
    glVertex3f(20, 40, -1);
    glEnd();
    device->End2D();
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "End2D must not restore depth testing";
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[0], 1) << "projection not restored";
    CFrame frame = ReadTestFrame();
    EXPECT_TRUE(Near(frame.At(25, 35), 255, 255, 0));
    EXPECT_TRUE(Near(frame.At(25, 45), 0, 0, 0));
    EXPECT_TRUE(Near(frame.At(15, 35), 0, 0, 0));
}

TEST_F(DeviceTest, PrintPlacesGlyphsSixUnitsApart) {
    CTexture* font = MakeBarFont({'A', 'B'});
    device->Begin2D(640, 480);
    device->Print(font, 100, 200, "%s", "AB");
    device->End2D();
    device->ResetState();
    CFrame frame = ReadTestFrame();
    const int y = 208;
    // Each glyph's bar covers the two leftmost units of its quad.
    EXPECT_TRUE(Near(frame.At(100, y), 255, 255, 255));
    EXPECT_TRUE(Near(frame.At(101, y), 255, 255, 255));
    for (int x = 102; x < 106; ++x) EXPECT_TRUE(Near(frame.At(x, y), 0, 0, 0)) << x;
    EXPECT_TRUE(Near(frame.At(106, y), 255, 255, 255));
    EXPECT_TRUE(Near(frame.At(107, y), 255, 255, 255));
    EXPECT_TRUE(Near(frame.At(108, y), 0, 0, 0));
    // Glyphs are 16 units tall.
    EXPECT_TRUE(Near(frame.At(100, 200), 255, 255, 255));
    EXPECT_TRUE(Near(frame.At(100, 215), 255, 255, 255));
    EXPECT_TRUE(Near(frame.At(100, 216), 0, 0, 0));
    EXPECT_TRUE(Near(frame.At(100, 199), 0, 0, 0));
    // Print leaves blending and texturing as it found them.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glDeleteTextures(1, &font->name);
    delete font;
}

TEST_F(DeviceTest, PrintFormatsAndCutsOverlongText) {
    CTexture* font = MakeBarFont({'7'});
    device->Begin2D(640, 480);
    device->Print(font, 0, 0, "%d", 77);
    // Longer than the formatting buffer: cut, never written past.
    std::string huge(10000, '7');
    device->Print(font, 0, 100, "%s", huge.c_str());
    device->End2D();
    device->ResetState();
    CFrame frame = ReadTestFrame();
    EXPECT_TRUE(Near(frame.At(0, 8), 255, 255, 255));
    EXPECT_TRUE(Near(frame.At(6, 8), 255, 255, 255));
    EXPECT_TRUE(Near(frame.At(12, 8), 0, 0, 0)) << "only two glyphs for \"77\"";
    EXPECT_TRUE(Near(frame.At(636, 108), 255, 255, 255));
    glDeleteTextures(1, &font->name);
    delete font;
}

// Looking straight down on the XZ plane through an orthographic projection
// that maps x and z in [-110, 110] onto the frame's 480 x 480 centre square.
void LookDownOnTheGround() {
    glViewport(80, 0, 480, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-110, 110, -110, 110, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0); // +z points down the screen
}

// Runs of lit pixels along a row or column, with their peak brightness.
std::vector<int> LineRuns(const CFrame& frame, bool alongRow, int fixed, int from, int to) {
    std::vector<int> peaks;
    int peak = 0;
    bool inside = false;
    for (int i = from; i < to; ++i) {
        CRGBA p = alongRow ? frame.At(i, fixed) : frame.At(fixed, i);
        if (p.r > 10) {
            inside = true;
            if (p.r > peak) peak = p.r;
        } else if (inside) {
            peaks.push_back(peak);
            peak = 0;
            inside = false;
        }
    }
    if (inside) peaks.push_back(peak);
    return peaks;
}

TEST_F(DeviceTest, DrawGridOneDrawsEightyLinesWithTwoBright) {
    LookDownOnTheGround();
    device->DrawGrid(1);
    device->ResetState();
    glViewport(0, 0, 640, 480);
    CFrame frame = ReadTestFrame();
    // Unit u maps to pixel 80 + (u + 110) * 480 / 220 across; a row and a
    // column between grid lines (u = 2.5) cross every line of the other kind.
    const int between = static_cast<int>((2.5 + 110) * 480 / 220);
    std::vector<int> across = LineRuns(frame, true, between, 80, 560);
    std::vector<int> down = LineRuns(frame, false, 80 + between, 0, 480);
    ASSERT_EQ(across.size(), 40u);
    ASSERT_EQ(down.size(), 40u);
    int brightAcross = 0, brightDown = 0;
    for (int p : across) brightAcross += p > 100;
    for (int p : down) brightDown += p > 100;
    EXPECT_EQ(brightAcross, 1);
    EXPECT_EQ(brightDown, 1);
    // The brighter one is the 21st from -100: the line through the origin.
    EXPECT_GT(across[20], 100);
    // Dim lines are 0.15 grey, the origin lines 0.5.
    EXPECT_NEAR(across[0], 38, 3);
    EXPECT_NEAR(across[20], 128, 3);
    // No line at +100: the last one sits at 95.
    const int at100 = static_cast<int>((100 + 110) * 480 / 220);
    EXPECT_TRUE(Near(frame.At(80 + at100, between), 0, 0, 0));
}

TEST_F(DeviceTest, DrawGridPlanesHaveTheirColours) {
    // Looking down the z axis at the XY plane (bit 2): reddish lines.
    glViewport(80, 0, 480, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-110, 110, -110, 110, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    device->DrawGrid(2 | 4);
    device->ResetState();
    glViewport(0, 0, 640, 480);
    CFrame frame = ReadTestFrame();
    const int between = static_cast<int>((2.5 + 110) * 480 / 220);
    std::vector<int> across = LineRuns(frame, true, between, 80, 560);
    EXPECT_EQ(across.size(), 40u);
    // Pixel on the vertical line x = -100 (the YZ plane is edge-on: the line
    // x = 0 carries both colours).
    int x100 = 80 + static_cast<int>((-100 + 110) * 480 / 220.0 + 0.5);
    CRGBA p = frame.At(x100, between);
    bool onLine = Near(p, 102, 38, 38, 4) || Near(frame.At(x100 - 1, between), 102, 38, 38, 4) ||
                  Near(frame.At(x100 + 1, between), 102, 38, 38, 4);
    EXPECT_TRUE(onLine) << p.r << " " << p.g << " " << p.b;
}

} // namespace
