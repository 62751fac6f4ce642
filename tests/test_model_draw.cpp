// test_model_draw.cpp - drawing a converted mesh in a real OpenGL context
// (Mesa under Xvfb): colour, blending and depth writes from its material,
// pixels read back.
#include "formats/model.h"
#include "effects/model_draw.h"

#include <GL/glew.h>
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class ModelDraw : public ::testing::Test {
protected:
    void SetUp() override {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        m_window = SDL_CreateWindow("model", 0, 0, 32, 32, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        m_context = SDL_GL_CreateContext(m_window);
        ASSERT_NE(m_context, nullptr) << SDL_GetError();
        ASSERT_EQ(glewInit(), GLEW_OK);
        glViewport(0, 0, 32, 32);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        if (m_context) SDL_GL_DeleteContext(m_context);
        if (m_window) SDL_DestroyWindow(m_window);
        SDL_Quit();
    }
    uint32_t Pixel(int x, int y) {
        uint8_t p[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    // A quad over the whole view at depth z, as two welded triangles.
    static void Quad(CMesh& m, float z) {
        CVector3 n(0, 0, 1);
        int a = m.AddVertex(CVector3(-1, -1, z), n, CVector2(0, 0));
        int b = m.AddVertex(CVector3(1, -1, z), n, CVector2(1, 0));
        int c = m.AddVertex(CVector3(1, 1, z), n, CVector2(1, 1));
        int d = m.AddVertex(CVector3(-1, 1, z), n, CVector2(0, 1));
        m.AddTriangle(a, b, c);
        m.AddTriangle(a, c, d);
    }

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

} // namespace

TEST_F(ModelDraw, ColourBlendAndDepthWrites) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    CMesh back;
    Quad(back, 0.5f);
    ASSERT_EQ(back.m_positions.Count(), 4);
    back.m_color = CVector4(0, 0, 1, 1);
    back.m_depthWrite = 0; // drawn, but leaves the depth buffer clear
    DrawMesh(back);
    EXPECT_EQ(Pixel(16, 16), 0x0000FFu);
    // Half-transparent red over it, behind in depth: passes (no depth was
    // written) and blends.
    CMesh front;
    Quad(front, 0.8f);
    front.m_color = CVector4(1, 0, 0, 0.5f);
    front.m_blend = 1;
    DrawMesh(front);
    uint32_t p = Pixel(16, 16);
    EXPECT_NEAR(int(p >> 16), 128, 2);
    EXPECT_NEAR(int(p & 0xFF), 128, 2);
    // This one wrote depth 0.8: an opaque green quad behind it is hidden.
    CMesh hidden;
    Quad(hidden, 0.9f);
    hidden.m_color = CVector4(0, 1, 0, 1);
    DrawMesh(hidden);
    EXPECT_EQ(Pixel(16, 16), p);
    // Indices past the arrays: not drawn at all.
    CMesh broken;
    Quad(broken, -0.5f);
    broken.m_color = CVector4(1, 1, 1, 1);
    broken.m_indices[4] = 99;
    DrawMesh(broken);
    EXPECT_EQ(Pixel(16, 16), p);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
