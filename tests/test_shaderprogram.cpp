// test_shaderprogram.cpp - sectioned shader files: the split into vertex and
// fragment texts, compiling on a real GL context (info logs carry file line
// numbers, at most one per file), uniforms, vertex attributes and buffers.
#include "gfx/ogldevice.h"
#include "support/capture_sink.h"
#include "support/gl_fixture.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/stream.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The two texts SplitShaderFile wrote, plus its result. complete is false when a length limit cut
// the input.
struct CSplit {
    std::string vertex, fragment;
    bool complete;
};

// Runs SplitShaderFile over an in-memory copy of file, with a kMaxShaderSection-byte buffer for
// each section. The texts are read back as C strings, so each ends at its first zero byte.
CSplit Split(const std::string& file) {
    NVorn::CMemoryReader reader(file.data(), static_cast<int>(file.size()));
    std::vector<char> vertex(COGLDevice::kMaxShaderSection), fragment(COGLDevice::kMaxShaderSection);
    bool complete = SplitShaderFile(reader, "test.glsl", vertex.data(), fragment.data());
    return CSplit{vertex.data(), fragment.data(), complete};
}

TEST(ShaderFileSplit, SectionsKeepFileLineNumbers) {
    struct Case {
        const char* name;
        std::string file, vertex, fragment;
    };
    // Each marker line and each line of the other section becomes an empty line, so file line N
    // stays line N of both texts. For example, "p\n#vertexshader\nv\n#fragmentshader\nf\n" gives
    // the vertex text p, blank, v, blank, blank. Lines before any marker go into both texts. A
    // CRLF line yields its text plus an empty line. A missing last line end is added.
    const Case cases[] = {
        {"no markers: the whole file is both", "a\nb\n", "a\nb\n", "a\nb\n"},
        {"preamble, vertex, fragment", "p\n#vertexshader\nv\n#fragmentshader\nf\n", "p\n\nv\n\n\n",
         "p\n\n\n\nf\n"},
        {"fragment section first", "#fragmentshader\nf1\nf2\n#vertexshader\nv\n", "\n\n\n\nv\n",
         "\nf1\nf2\n\n\n"},
        {"CRLF ends add an empty line each", "p\r\n#vertexshader\r\nv\r\n", "p\n\n\n\nv\n\n", "p\n\n\n\n\n\n"},
        {"markers must match exactly", " #vertexshader\n#VertexShader\n#vertexshader \n",
         " #vertexshader\n#VertexShader\n#vertexshader \n", " #vertexshader\n#VertexShader\n#vertexshader \n"},
        {"last line without a line end", "#vertexshader\nv", "\nv\n", "\n\n"},
        {"empty file", "", "", ""},
    };
    // No case reaches a limit, so every case must report complete.
    for (const Case& c : cases) {
        CSplit split = Split(c.file);
        EXPECT_EQ(split.vertex, c.vertex) << c.name;
        EXPECT_EQ(split.fragment, c.fragment) << c.name;
        EXPECT_TRUE(split.complete) << c.name;
    }
}

TEST(ShaderFileSplit, LimitsCutWithOneLogLine) {
    CCaptureSink sink;
    std::string longLine(COGLDevice::kMaxShaderLine + 100, 'x');
    CSplit cut = Split("a\n" + longLine + "\nb\n");
    EXPECT_FALSE(cut.complete);
    EXPECT_TRUE(sink.Contains("'test.glsl' line 2 is longer than 4095 bytes"));
    // The line keeps its number: the rest of it is dropped, not read as lines.
    EXPECT_EQ(cut.vertex, "a\n" + std::string(COGLDevice::kMaxShaderLine - 1, 'x') + "\nb\n");

    sink.Clear();
    std::string big;
    // 400 lines of 100 bytes make 40000 bytes, more than the 32767 the log names. The section
    // stops at a line boundary, so its length stays a multiple of 100 and below kMaxShaderSection.
    for (int i = 0; i < 400; ++i) big += std::string(99, 'y') + "\n";
    CSplit full = Split(big);
    EXPECT_FALSE(full.complete);
    EXPECT_LT(full.vertex.size(), static_cast<size_t>(COGLDevice::kMaxShaderSection));
    EXPECT_EQ(full.vertex.size() % 100, 0u) << "a section is cut between lines";
    EXPECT_TRUE(sink.Contains("'test.glsl' has a section longer than 32767 bytes"));
}

// Each test gets the shared test device and a cleared frame. Culling and depth testing are off so
// that full-screen quads reach every pixel read back.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = OpenTestDevice();
        ASSERT_NE(device, nullptr) << "no OpenGL device (run under xvfb-run)";
        ResetTestFrame();
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        // The device state is reset first, then the check confirms that no GL error was left
        // behind by the test or by the reset.
        device->ResetState();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The name given here is what the log lines and the problem list show for this text.
    CProgram* Compile(const std::string& file, const char* name = "shader.glsl") {
        NVorn::CMemoryReader reader(file.data(), static_cast<int>(file.size()));
        return device->CompileProgram(reader, name);
    }

    // Immediate-mode quad over clip space -1..1. With gl_Position = gl_Vertex it covers the whole
    // frame.
    void DrawFullScreenQuad() {
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
    }

    COGLDevice* device = nullptr;
};

const char* kGoodShader =
    "uniform vec4 colour;\n"
    "#vertexshader\n"
    "void main() { gl_Position = gl_Vertex; }\n"
    "#fragmentshader\n"
    "void main() { gl_FragColor = colour; }\n";

TEST_F(ProgramTest, GoodFileLogsOkAndDrawsWithItsUniform) {
    CCaptureSink sink;
    CProgram* program = Compile(kGoodShader, "good.glsl");
    ASSERT_NE(program, nullptr);
    // A clean compile writes exactly one log line, ending in "ok".
    EXPECT_EQ(sink.Text(), "[OPENGL] Compiling shader 'good.glsl'... ok\n");
    device->UseProgram(program);
    EXPECT_EQ(device->GetCurrentProgram(), program);
    // The first argument is the component count. Here 4 sets the vec4 colour to green, checked at
    // the centre pixel.
    device->SetUniform(4, "colour", 0, 1, 0, 1);
    DrawFullScreenQuad();
    EXPECT_TRUE(Near(ReadTestFrame().At(320, 240), 0, 255, 0));

    // Counts outside 1..4 and unknown names change nothing.
    device->SetUniform(5, "colour", 1, 0, 0, 1);
    // Counts of 5 and 0 and an unknown name are all ignored, so the next quad is still green.
    device->SetUniform(0, "colour", 1, 0, 0, 1);
    device->SetUniform(4, "nosuchname", 1, 0, 0, 1);
    DrawFullScreenQuad();
    EXPECT_TRUE(Near(ReadTestFrame().At(320, 240), 0, 255, 0));

    const float red[4] = {1, 0, 0, 1};
    // A count of 4 with one element takes the four floats of red.
    device->SetUniformArray(4, "colour", 1, red);
    DrawFullScreenQuad();
    EXPECT_TRUE(Near(ReadTestFrame().At(320, 240), 255, 0, 0));

    // Clearing the program leaves GL's current program at 0.
    device->UseProgram(nullptr);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // Without a current program the uniform calls do nothing.
    device->SetUniform(4, "colour", 1, 1, 1, 1);
}

TEST_F(ProgramTest, SmallerUniformCountsSetTheirComponents) {
    const char* file =
        "#vertexshader\n"
        "void main() { gl_Position = gl_Vertex; }\n"
        "#fragmentshader\n"
        "uniform float r; uniform vec2 rg; uniform vec3 rgb;\n"
        "void main() { gl_FragColor = vec4(r, rg.y, rgb.z, 1.0); }\n";
    CProgram* program = Compile(file);
    device->UseProgram(program);
    // r = 1 gives red 255, rg.y = 0.5 gives green about 128, and rgb.z = 1 gives blue 255. Near
    // allows 3 levels of difference.
    device->SetUniform(1, "r", 1);
    device->SetUniform(2, "rg", 0, 0.5f);
    device->SetUniform(3, "rgb", 0, 0, 1);
    DrawFullScreenQuad();
    EXPECT_TRUE(Near(ReadTestFrame().At(10, 10), 255, 128, 255, 3));
}

TEST_F(ProgramTest, ErrorMessagesCarryFileLineNumbers) {
    struct Case {
        const char* name;
        std::string file;
        int line;
    };
    const Case cases[] = {
        {"error in the fragment section, fragment first",
         "#fragmentshader\n"
         "void main()\n"
         "{\n"
         "  gl_FragColor = vec4(1.0);\n"
         "}\n"
         "#vertexshader\n"
         "void main() { gl_Position = gl_Vertex; undefined_thing = 1.0; }\n",
         7},
        {"error in the vertex section after a preamble",
         "uniform float a;\n"
         "\n"
         "#vertexshader\n"
         "void main() {\n"
         "  gl_Position = gl_Vertex * missing;\n"
         "}\n"
         "#fragmentshader\n"
         "void main() { gl_FragColor = vec4(a); }\n",
         5},
        {"CRLF line ends: file line N is source line 2N - 1",
         "#vertexshader\r\n"
         "void main() { gl_Position = gl_Vertex; }\r\n"
         "#fragmentshader\r\n"
         "void main() { gl_FragColor = nope; }\r\n",
         7},
    };
    for (const Case& c : cases) {
        CCaptureSink sink;
        CProgram* program = Compile(c.file, "broken.glsl");
        EXPECT_NE(program, nullptr) << "a failed compile still returns a program";
        std::string text = sink.Text();
        EXPECT_NE(text.find("[OPENGL] Compiling shader 'broken.glsl'... \nbroken.glsl:\n"), std::string::npos)
            << c.name << "\n" << text;
        // The info log must cite the file line in the form "0:<line>(".
        EXPECT_NE(text.find("0:" + std::to_string(c.line) + "("), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("ok\n"), std::string::npos) << c.name;
        // Every case fails at compile, and only the first info log is written, so no "Link:" block
        // may appear.
        EXPECT_EQ(text.find("Link:"), std::string::npos) << "only the first info log is written: " << c.name;
    }
}

// Both sections are broken, but only the vertex log is written.
TEST_F(ProgramTest, VertexLogHidesFragmentAndLinkLogs) {
    CCaptureSink sink;
    Compile("#vertexshader\nvoid main() { bad_vertex; }\n#fragmentshader\nvoid main() { bad_fragment; }\n",
            "both.glsl");
    std::string text = sink.Text();
    EXPECT_NE(text.find("bad_vertex"), std::string::npos) << text;
    EXPECT_EQ(text.find("bad_fragment"), std::string::npos) << text;
    // Exactly one info-log block.
    size_t first = text.find("\nboth.glsl:\n");
    ASSERT_NE(first, std::string::npos);
    // A second search, starting past the first header, must find no other header.
    EXPECT_EQ(text.find("\nboth.glsl:\n", first + 1), std::string::npos);
}

TEST_F(ProgramTest, LinkLogIsWrittenUnderLink) {
    CCaptureSink sink;
    // Both sections compile; the fragment shader has no main, so linking fails.
    CProgram* program = Compile(
        "#vertexshader\nvoid main() { gl_Position = gl_Vertex; }\n#fragmentshader\nfloat f() { return 1.0; }\n",
        "nomain.glsl");
    std::string text = sink.Text();
    EXPECT_NE(text.find("\nLink:\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ok\n"), std::string::npos);
    // The program that did not link is empty: drawing with it, its
    // uniforms and attributes raise no GL error frame after frame.
    ASSERT_NE(program, nullptr);
    // A program that fails to link has handle 0.
    EXPECT_EQ(program->handle, 0u);
    // Earlier errors are drained so that the final glGetError sees only errors raised by using the
    // empty program.
    while (glGetError() != GL_NO_ERROR) {
    }
    device->UseProgram(program);
    device->SetUniform(1, "f", 1.0f);
    DrawFullScreenQuad();
    device->UseProgram(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DestroyProgram(program);
}

TEST_F(ProgramTest, FilesWithInfoLogsAreListedForTheCheck) {
    // The count is taken first, since the problem list keeps entries from earlier tests on the
    // shared device.
    int before = device->GetShaderProblemCount();
    Compile(kGoodShader, "fine.glsl");
    EXPECT_EQ(device->GetShaderProblemCount(), before);
    Compile("#vertexshader\nnot glsl at all\n", "listed.glsl");
    // Only a file whose compile wrote an info log is added to the list, under its name.
    ASSERT_EQ(device->GetShaderProblemCount(), before + 1);
    EXPECT_STREQ(device->GetShaderProblem(before), "listed.glsl");
    // An index outside the list gives an empty string.
    EXPECT_STREQ(device->GetShaderProblem(-1), "");
}

TEST_F(ProgramTest, MissingFileGivesNullAndNoLogLine) {
    CCaptureSink sink;
    // A path that cannot be opened gives null before any "Compiling shader" line is written.
    EXPECT_EQ(device->LoadProgram("no/such/dir/shader.glsl"), nullptr);
    EXPECT_EQ(sink.Text(), "");
}

TEST_F(ProgramTest, LoadProgramReadsAFileUnderItsPath) {
    // kGoodShader is written to a temporary file, so the log must quote the full path given.
    std::string path = ::testing::TempDir() + "from_file.glsl";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(kGoodShader, f);
    fclose(f);
    CCaptureSink sink;
    CProgram* program = device->LoadProgram(path.c_str());
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(sink.Contains("Compiling shader '" + path + "'... ok\n"));
    remove(path.c_str());
}

TEST_F(ProgramTest, VertexAttributesComeFromVertexBuffers) {
    const char* file =
        "varying vec3 shade;\n"
        "#vertexshader\n"
        "attribute vec2 corner;\n"
        "attribute vec3 tint;\n"
        "void main() { shade = tint; gl_Position = vec4(corner, 0.0, 1.0); }\n"
        "#fragmentshader\n"
        "void main() { gl_FragColor = vec4(shade, 1.0); }\n";
    CCaptureSink sink;
    CProgram* program = Compile(file);
    ASSERT_TRUE(sink.Contains("ok\n")) << sink.Text();
    // Left half of the frame, magenta.
    const float corners[] = {-1, -1, 0, -1, 0, 1, -1, 1};
    // Four vertices with three floats each, all magenta (1, 0, 1). The corners span x from −1 to
    // 0, the left half of the frame.
    const float tints[] = {1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1};
    CVertexBuffer* cornerBuffer = device->CreateVertexBuffer(corners, sizeof(corners));
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    // CreateVertexBuffer leaves the buffer it made bound to GL_ARRAY_BUFFER.
    EXPECT_EQ(static_cast<unsigned>(bound), cornerBuffer->name) << "a new buffer is left bound";
    CVertexBuffer* tintBuffer = device->CreateVertexBuffer(tints, sizeof(tints));
    device->UseProgram(program);
    device->SetVertexAttribute("corner", cornerBuffer, 2, GL_FLOAT, false, 0, nullptr);
    device->SetVertexAttribute("tint", tintBuffer, 3, GL_FLOAT, false, 0, nullptr);
    // An attribute name the program lacks is ignored.
    device->SetVertexAttribute("notanattribute", tintBuffer, 3, GL_FLOAT, false, 0, nullptr);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    // SetVertexAttribute unbinds the array buffer again. The draw then uses the buffers recorded
    // in each attribute's state.
    EXPECT_EQ(bound, 0);
    glDrawArrays(GL_QUADS, 0, 4);
    CFrame frame = ReadTestFrame();
    // A pixel left of centre is inside the magenta quad, and one right of centre stays black.
    EXPECT_TRUE(Near(frame.At(100, 240), 255, 0, 255));
    EXPECT_TRUE(Near(frame.At(500, 240), 0, 0, 0));
    VORN_DELETE(cornerBuffer);
    VORN_DELETE(tintBuffer);
}

TEST_F(ProgramTest, ClientArraysDrawFixedFunctionGeometry) {
    // Four vertices spanning x from 0 to 1, the right half, each cyan (0, 1, 1, 1).
    const float vertices[] = {0, -1, 0, 1, -1, 0, 1, 1, 0, 0, 1, 0};
    const float colours[] = {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    device->SetVertexPointer(vertices, 3, GL_FLOAT, 0);
    device->SetColorPointer(colours, 4, GL_FLOAT, 0);
    device->SetNormalPointer(normals, GL_FLOAT, 0);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    glDrawArrays(GL_QUADS, 0, 4);
    // ResetArrays disables all three client arrays and clears the vertex pointer, but the colour
    // array size stays 4.
    device->ResetArrays();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    // The pointer starts at 1, so a null result shows the query really wrote it.
    GLvoid* pointer = reinterpret_cast<GLvoid*>(1);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, nullptr);
    GLint size = 0;
    glGetIntegerv(GL_COLOR_ARRAY_SIZE, &size);
    EXPECT_EQ(size, 4);
    // The quad drawn before ResetArrays stays in the frame: cyan on the right, black on the left.
    CFrame frame = ReadTestFrame();
    EXPECT_TRUE(Near(frame.At(500, 240), 0, 255, 255));
    EXPECT_TRUE(Near(frame.At(100, 240), 0, 0, 0));
}

} // namespace
