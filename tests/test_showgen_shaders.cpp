// The show generator's GLSL files compile and link under Mesa through the
// ARB shader-object calls the player uses, split into their
// "#vertexshader"/"#fragmentshader" sections the way the player splits them,
// without a single compiler message; the fixed-name programs declare the
// interfaces their effects set, and the glow, metaball and lit programs draw
// what they are meant to (rendered off screen, pixels read back).
#include "support/showgen_run.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace showgen_test;

namespace {

struct CSections {
    std::string vertex, fragment;
};

// Lines end at a carriage return or a line feed. Lines before the first
// marker go to both stages; each line adds one line feed to both texts, its
// content only to the stages it belongs to, so line numbers stay file lines.
CSections SplitSections(const std::string& text) {
    CSections out;
    enum { kBoth, kVertex, kFragment } mode = kBoth;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line == "#vertexshader" || line == "#fragmentshader") {
            mode = line == "#vertexshader" ? kVertex : kFragment;
            line.clear();
        }
        out.vertex += (mode != kFragment ? line : std::string()) + "\n";
        out.fragment += (mode != kVertex ? line : std::string()) + "\n";
    }
    return out;
}

std::string InfoLog(GLhandleARB object) {
    char log[4096];
    GLsizei length = 0;
    glGetInfoLogARB(object, sizeof log, &length, log);
    return std::string(log, size_t(std::max(0, length)));
}

struct CBuilt {
    GLhandleARB program = 0;
    bool vertexOk = false, fragmentOk = false, linked = false;
    std::string vertexLog, fragmentLog, linkLog;
};

GLhandleARB CompileStage(GLenum type, const std::string& source, bool& ok, std::string& log) {
    GLhandleARB shader = glCreateShaderObjectARB(type);
    const GLcharARB* text = source.c_str();
    glShaderSourceARB(shader, 1, &text, nullptr);
    glCompileShaderARB(shader);
    GLint status = 0;
    glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    ok = status != 0;
    log = InfoLog(shader);
    return shader;
}

CBuilt Build(const std::string& fileText) {
    CSections s = SplitSections(fileText);
    CBuilt b;
    GLhandleARB vs = CompileStage(GL_VERTEX_SHADER_ARB, s.vertex, b.vertexOk, b.vertexLog);
    GLhandleARB fs = CompileStage(GL_FRAGMENT_SHADER_ARB, s.fragment, b.fragmentOk, b.fragmentLog);
    b.program = glCreateProgramObjectARB();
    glAttachObjectARB(b.program, vs);
    glAttachObjectARB(b.program, fs);
    glLinkProgramARB(b.program);
    GLint status = 0;
    glGetObjectParameterivARB(b.program, GL_OBJECT_LINK_STATUS_ARB, &status);
    b.linked = status != 0;
    b.linkLog = InfoLog(b.program);
    return b;
}

class ShowShaders : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const std::string dir = RunGenerator("shaders", "--only data/shaders/");
        s_dir = dir;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        s_window = SDL_CreateWindow("showgen shaders", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s_window) return;
        s_context = SDL_GL_CreateContext(s_window);
        if (!s_context) return;
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) return;
        s_ready = GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader &&
                  GLEW_EXT_framebuffer_object;
        if (!s_ready) return;
        // An off-screen target: a hidden window's pixels may not be kept.
        GLuint colour = 0;
        glGenFramebuffersEXT(1, &s_framebuffer);
        glGenRenderbuffersEXT(1, &colour);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, kSize, kSize);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, s_framebuffer);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
        s_ready = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
        glViewport(0, 0, kSize, kSize);
    }
    static void TearDownTestSuite() {
        if (s_context) SDL_GL_DeleteContext(s_context);
        if (s_window) SDL_DestroyWindow(s_window);
        SDL_Quit();
        s_context = nullptr;
        s_window = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(s_dir.empty()) << "the generator failed; see build/showgen_out/shaders/log.txt";
        ASSERT_TRUE(s_ready) << "no GL context with ARB shaders and frame buffers (run under xvfb-run): "
                             << SDL_GetError();
        glUseProgramObjectARB(0);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 1, 0, 0.1, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    static std::string Source(const std::string& name) {
        std::vector<uint8_t> b = ReadBytes(s_dir + "/show/data/shaders/" + name);
        return std::string(b.begin(), b.end());
    }
    static GLhandleARB Program(const std::string& name) {
        CBuilt b = Build(Source(name));
        EXPECT_TRUE(b.linked) << name;
        return b.program;
    }
    static std::vector<uint8_t> ReadBack() {
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Pixel (x, y) with y counted from the top of the picture.
    static const uint8_t* At(const std::vector<uint8_t>& p, int x, int yFromTop) {
        return &p[(size_t(kSize - 1 - yFromTop) * kSize + x) * 4];
    }
    // A quad over the whole target, texture coordinates 0..1.
    static void FullQuad() {
        glBegin(GL_QUADS);
        glColor4f(1, 1, 1, 1);
        glNormal3f(0, 0, 1);
        glTexCoord2f(0, 1);
        glVertex3f(0, 0, -1);
        glTexCoord2f(1, 1);
        glVertex3f(1, 0, -1);
        glTexCoord2f(1, 0);
        glVertex3f(1, 1, -1);
        glTexCoord2f(0, 0);
        glVertex3f(0, 1, -1);
        glEnd();
    }

    static constexpr int kSize = 64;
    static std::string s_dir;
    static SDL_Window* s_window;
    static SDL_GLContext s_context;
    static GLuint s_framebuffer;
    static bool s_ready;
};
std::string ShowShaders::s_dir;
SDL_Window* ShowShaders::s_window = nullptr;
SDL_GLContext ShowShaders::s_context = nullptr;
GLuint ShowShaders::s_framebuffer = 0;
bool ShowShaders::s_ready = false;

// The player prints the first non-empty info log of a program and "ok"
// otherwise: every file must compile and link with no message at all.
TEST_F(ShowShaders, EveryShaderCompilesAndLinksWithoutMessages) {
    int files = 0;
    for (const std::string& asset : ListedAssets()) {
        if (asset.size() < 5 || asset.compare(asset.size() - 5, 5, ".glsl") != 0) continue;
        ++files;
        SCOPED_TRACE(asset);
        std::vector<uint8_t> bytes = ReadBytes(s_dir + "/show/" + asset);
        std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("\n#vertexshader\n"), std::string::npos);
        EXPECT_NE(text.find("\n#fragmentshader\n"), std::string::npos);
        CBuilt b = Build(text);
        EXPECT_TRUE(b.vertexOk) << b.vertexLog;
        EXPECT_TRUE(b.fragmentOk) << b.fragmentLog;
        EXPECT_TRUE(b.linked) << b.linkLog;
        EXPECT_EQ(b.vertexLog, "");
        EXPECT_EQ(b.fragmentLog, "");
        EXPECT_EQ(b.linkLog, "");
    }
    EXPECT_GE(files, 3);
}

TEST_F(ShowShaders, GlowProgramsDeclareTheBloomUniforms) {
    for (const char* file : {"bloom.glsl", "bloom_pre.glsl"}) {
        SCOPED_TRACE(file);
        std::string text = Source(file);
        // Declared in both, as the glow effect sets them on either.
        for (const char* decl : {"uniform float factor;", "uniform vec2 scale;", "uniform float pixelfactors[31];"})
            EXPECT_NE(text.find(decl), std::string::npos) << decl;
    }
    GLhandleARB bloom = Program("bloom.glsl");
    GLint count = 0;
    glGetObjectParameterivARB(bloom, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniformARB(bloom, GLuint(i), sizeof name, &length, &size, &type, name);
        std::string n(name, size_t(length));
        if (n == "factor") {
            EXPECT_EQ(type, GLenum(GL_FLOAT));
        } else if (n == "scale") {
            EXPECT_EQ(type, GLenum(GL_FLOAT_VEC2_ARB));
        } else if (n.rfind("pixelfactors", 0) == 0) {
            EXPECT_EQ(type, GLenum(GL_FLOAT));
            EXPECT_EQ(size, 31);
        }
    }
    for (const char* name : {"factor", "scale", "pixelfactors"})
        EXPECT_GE(glGetUniformLocationARB(bloom, name), 0) << name << " is not an active uniform of the blur";
}

TEST_F(ShowShaders, ProgramsDeclareWhatTheirEffectsSet) {
    GLhandleARB meta = Program("meta3d.glsl");
    for (const char* name : {"ball[0]", "ball[1]", "ball[2]", "threshold"})
        EXPECT_GE(glGetUniformLocationARB(meta, name), 0) << name;
    GLhandleARB skin = Program("skin.glsl");
    for (const char* name : {"PosWeight0", "PosWeight1", "PosWeight2", "PosWeight3", "Joints", "Normal"})
        EXPECT_GE(glGetAttribLocationARB(skin, name), 0) << name;
    for (const char* name : {"Bones", "JointNormals"}) EXPECT_GE(glGetUniformLocationARB(skin, name), 0) << name;
    for (const char* file : {"lit.glsl", "lit_textured.glsl"}) {
        GLhandleARB lit = Program(file);
        for (const char* name : {"light", "intensity"}) EXPECT_GE(glGetUniformLocationARB(lit, name), 0) << file << " " << name;
    }
    for (const char* file : {"plasma.glsl", "tunnel.glsl"})
        EXPECT_GE(glGetUniformLocationARB(Program(file), "intensity"), 0) << file;
}

// The glow effect's passes over a flat picture: the weights arrive
// unnormalised, the first pass keeps only light above the threshold, and the
// strength is applied once, in the second pass.
TEST_F(ShowShaders, GlowBlurNormalisesItsWeightsAndAppliesTheFactorOnce) {
    GLhandleARB bloom = Program("bloom.glsl");
    float weights[31];
    for (int i = 0; i < 31; ++i) weights[i] = std::pow(2.0f, -std::fabs(float(i - 15)) / 2.0f);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    struct CCase {
        uint8_t level;
        float scaleX, scaleY;
        float expected; // output level, 0..1
    };
    const CCase cases[] = {
        {255, 1.0f / 256, 0, 1.0f},  // first pass: white passes whole
        {77, 1.0f / 256, 0, 0.0f},   // first pass: 0.3 is below the threshold
        {255, 0, 1.0f / 256, 0.5f},  // second pass: factor 0.5
        {128, 0, 1.0f / 256, 0.25f}, // second pass: no threshold, factor once
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(int(c.level));
        std::vector<uint8_t> flat(16 * 16 * 4, c.level);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, flat.data());
        glUseProgramObjectARB(bloom);
        glUniform1fARB(glGetUniformLocationARB(bloom, "factor"), 0.5f);
        glUniform2fARB(glGetUniformLocationARB(bloom, "scale"), c.scaleX, c.scaleY);
        glUniform1fvARB(glGetUniformLocationARB(bloom, "pixelfactors"), 31, weights);
        glClear(GL_COLOR_BUFFER_BIT);
        FullQuad();
        std::vector<uint8_t> p = ReadBack();
        EXPECT_NEAR(At(p, 32, 32)[0], c.expected * 255, 3);
        EXPECT_NEAR(At(p, 3, 60)[1], c.expected * 255, 3);
    }
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

// The metaballs effect's quad for a camera at (0, 0, 8) looking down -z
// with a 90-degree field of view and near plane 1: texture coordinate =
// the corner's world point on the near plane, normal = the ray through it.
void DrawMetaballQuad(GLhandleARB program, float bx, float by) {
    const float eye[3] = {0, 0, 8};
    const float wn = 1.3333334f, hn = 1.0f;
    const float corners[4][3] = {{-wn, hn, -1}, {wn, hn, -1}, {wn, -hn, -1}, {-wn, -hn, -1}};
    const float screen[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glUseProgramObjectARB(program);
    const float radii[3] = {1.5f, 1.25f, 1.1f};
    for (int i = 0; i < 3; ++i) {
        std::string name = "ball[" + std::to_string(i) + "]";
        glUniform4fARB(glGetUniformLocationARB(program, name.c_str()), bx, by, 0, radii[i] * radii[i]);
    }
    glUniform1fARB(glGetUniformLocationARB(program, "threshold"), 0.9f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        float w[3] = {corners[i][0] + eye[0], corners[i][1] + eye[1], corners[i][2] + eye[2]};
        float d[3] = {w[0] - eye[0], w[1] - eye[1], w[2] - eye[2]};
        float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        glColor4f(1, 0, 0, 1);
        glNormal3f(d[0] / l, d[1] / l, d[2] / l);
        glMultiTexCoord3fARB(GL_TEXTURE0_ARB, w[0], w[1], w[2]);
        glVertex3f(screen[i][0], screen[i][1], -1);
    }
    glEnd();
    glDisable(GL_BLEND);
}

TEST_F(ShowShaders, MetaballsAppearWhereTheViewRaysMeetThem) {
    GLhandleARB meta = Program("meta3d.glsl");
    // Balls 2.5 to the right: seen from 8 units away at x = 0.5 + (2.5/8)/(2 x 1.3333) of the width.
    DrawMetaballQuad(meta, 2.5f, 0);
    std::vector<uint8_t> p = ReadBack();
    int right = int((0.5f + 2.5f / 8.0f / 2.6666667f) * kSize), left = kSize - 1 - right;
    EXPECT_GT(At(p, right, kSize / 2)[3], 200) << "no surface where the balls are";
    EXPECT_GT(At(p, right, kSize / 2)[0] + At(p, right, kSize / 2)[1] + At(p, right, kSize / 2)[2], 60);
    EXPECT_EQ(At(p, left, kSize / 2)[3], 0) << "surface on the mirrored side";
    EXPECT_EQ(At(p, 0, 0)[3], 0);
    // Balls 2 units up land in the upper half (y grows downwards on the quad).
    glClear(GL_COLOR_BUFFER_BIT);
    DrawMetaballQuad(meta, 0, 2.0f);
    p = ReadBack();
    int up = int((0.5f - 2.0f / 8.0f / 2.0f) * kSize);
    EXPECT_GT(At(p, kSize / 2, up)[3], 200);
    EXPECT_EQ(At(p, kSize / 2, kSize - 1 - up)[3], 0);
}

// A quad facing the eye in the material colour: intensity 0 leaves the
// ambient fifth, a light in front brightens it, one behind does not.
TEST_F(ShowShaders, LitSurfaceFollowsLightAndIntensity) {
    GLhandleARB lit = Program("lit.glsl");
    struct CCase {
        float lightZ, intensity;
        int low, high; // red channel bounds
    };
    const CCase cases[] = {{5, 0, 45, 57}, {5, 1, 200, 255}, {-5, 1, 45, 57}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.lightZ);
        glUseProgramObjectARB(lit);
        glUniform4fARB(glGetUniformLocationARB(lit, "light"), 0.5f, 0.5f, c.lightZ, 0);
        glUniform1fARB(glGetUniformLocationARB(lit, "intensity"), c.intensity);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glColor4f(1, 0, 0, 1);
        glNormal3f(0, 0, 1);
        glVertex3f(0, 0, -1);
        glVertex3f(1, 0, -1);
        glVertex3f(1, 1, -1);
        glVertex3f(0, 1, -1);
        glEnd();
        std::vector<uint8_t> p = ReadBack();
        EXPECT_GE(At(p, 32, 32)[0], c.low);
        EXPECT_LE(At(p, 32, 32)[0], c.high);
        EXPECT_EQ(At(p, 32, 32)[3], 255);
    }
}

} // namespace
