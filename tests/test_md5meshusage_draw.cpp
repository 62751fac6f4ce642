// test_md5meshusage_draw.cpp - drawing a joint usage in a real OpenGL
// context (Mesa under Xvfb): each group's slots get its joints' world and
// skinning matrices in "Bones" and "JointNormals", free slots the identity,
// and the group's triangles are drawn; pixels are read back.
#include "formats/md5meshusage.h"
#include "effects/md5meshusage_draw.h"
#include "formats/md5skeleton.h"

#include <GL/glew.h>
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

const char* kVertex =
    "uniform mat4 Bones[4];\n"
    "uniform mat4 JointNormals[4];\n"
    "void main() {\n"
    "  int slot = int(gl_MultiTexCoord0.x + 0.5);\n"
    "  gl_Position = Bones[slot] * gl_Vertex;\n"
    "  gl_FrontColor = vec4(JointNormals[slot][0].xyz, 1.0);\n"
    "}\n";
const char* kFragment = "void main() { gl_FragColor = gl_Color; }\n";

class JointUsageDraw : public ::testing::Test {
protected:
    void SetUp() override {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_window = SDL_CreateWindow("usage", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        m_context = SDL_GL_CreateContext(m_window);
        ASSERT_NE(m_context, nullptr) << SDL_GetError();
        ASSERT_EQ(glewInit(), GLEW_OK);
        ASSERT_TRUE(GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader);
        m_program = glCreateProgramObjectARB();
        const char* sources[2] = {kVertex, kFragment};
        GLenum kinds[2] = {GL_VERTEX_SHADER_ARB, GL_FRAGMENT_SHADER_ARB};
        for (int i = 0; i < 2; ++i) {
            GLhandleARB s = glCreateShaderObjectARB(kinds[i]);
            glShaderSourceARB(s, 1, &sources[i], nullptr);
            glCompileShaderARB(s);
            GLint ok = 0;
            glGetObjectParameterivARB(s, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
            ASSERT_TRUE(ok);
            glAttachObjectARB(m_program, s);
        }
        glLinkProgramARB(m_program);
        GLint linked = 0;
        glGetObjectParameterivARB(m_program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        ASSERT_TRUE(linked);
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

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    GLhandleARB m_program = 0;
};

void Put(std::vector<uint8_t>& v, int32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
}

} // namespace

TEST_F(JointUsageDraw, GroupsDrawWithTheirSlotMatrices) {
    // Three groups of one small triangle each (around the origin, slot index
    // in the texture coordinate): group 0's slot 0 holds joint 3, group 1's
    // slot 1 holds joint 1, group 2 uses its free slot 2.
    std::vector<uint8_t> file;
    Put(file, 0x4A545553);
    Put(file, 3);
    const int32_t slots[3][4] = {{3, -1, -1, -1}, {-1, 1, -1, -1}, {-1, -1, -1, -1}};
    for (int g = 0; g < 3; ++g) {
        Put(file, 0x55534745);
        Put(file, 3);
        for (int k = 0; k < 3; ++k) Put(file, g * 3 + k);
        Put(file, 4);
        for (int s : slots[g]) Put(file, s);
        Put(file, 0);
    }
    CJointUsage usage;
    ASSERT_TRUE(usage.Read(file.data(), int(file.size()), "draw.bin"));

    float positions[9][2];
    float slot[9][2];
    const float tri[3][2] = {{-0.2f, -0.2f}, {0.2f, -0.2f}, {0.0f, 0.2f}};
    const float slotOf[3] = {0, 1, 2};
    for (int g = 0; g < 3; ++g)
        for (int k = 0; k < 3; ++k) {
            positions[g * 3 + k][0] = tri[k][0];
            positions[g * 3 + k][1] = tri[k][1];
            slot[g * 3 + k][0] = slotOf[g];
            slot[g * 3 + k][1] = 0;
        }

    CSkeletonInstance inst;
    inst.m_world.SetCount(4);
    inst.m_skin.SetCount(4);
    inst.m_positions.SetCount(4);
    inst.m_orientations.SetCount(4);
    inst.m_local.SetCount(4);
    inst.m_world[3] = CMatrix4::Translation(-0.6f, -0.6f, 0);
    inst.m_world[1] = CMatrix4::Translation(0.6f, 0.6f, 0);
    CMatrix4 red, green;
    red[0] = 1, red[1] = 0, red[2] = 0;
    green[0] = 0, green[1] = 1, green[2] = 0;
    inst.m_skin[3] = red;   // column 0 = (1, 0, 0)
    inst.m_skin[1] = green; // column 0 = (0, 1, 0)

    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgramObjectARB(m_program);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, slot);
    DrawJointUsage(usage, inst);
    glFinish();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Joint 3 moved group 0 to the lower left, in red; joint 1 group 1 to
    // the upper right, in green; group 2's free slot left it in the middle
    // with the identity (column 0 = (1, 0, 0): red).
    EXPECT_EQ(Pixel(13, 13), 0xFF0000u);
    EXPECT_EQ(Pixel(51, 51), 0x00FF00u);
    EXPECT_EQ(Pixel(32, 32), 0xFF0000u);
    EXPECT_EQ(Pixel(51, 13), 0x000000u);
    EXPECT_EQ(Pixel(13, 51), 0x000000u);
}
