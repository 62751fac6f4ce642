// test_texture.cpp - textures and cube maps on a real GL context: every
// upload format shows its texels the right way up (image top row at the top
// of the 2D screen space), conversions are announced, odd row sizes survive,
// cube faces land on their axes, and failures give null without a crash.
#include "gfx/ogldevice.h"
#include "support/capture_sink.h"
#include "support/gl_fixture.h"

#include <vorn/base/memorymanager.h>
#include <vorn/ext/loader/tga/tgaformat.h>
#include <vorn/func/filestream.h>
#include <vorn/func/image.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using NVorn::CImage;
typedef CImage::CFormat F;

// A 4 x 2 test picture, top row first: distinct colours per texel.
const uint8_t kTexels[2][4][4] = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128}},
    {{255, 0, 255, 255}, {0, 255, 255, 64}, {255, 255, 255, 255}, {64, 64, 64, 255}},
};

// The picture as 8-bit RGBA.
void MakeRGBA(CImage& image, int width = 4, int height = 2) {
    F format;
    // Texels are packed 4 bytes each, row after row. Bigger sizes tile the 4 x 2 picture through y
    // % 2 and x % 4.
    format.Set(F::PRESET_RGBA8, width, height);
    image.Create(format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) image.GetPixels()[(y * width + x) * 4 + c] = kTexels[y % 2][x % 4][c];
}

int Grey(const uint8_t* t) {
    return t[0]; // luminance pictures use the red value as their grey
}

class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test needs a GL context. Without one, the assert in SetUp stops the test before
        // its body runs.
        device = OpenTestDevice();
        ASSERT_NE(device, nullptr) << "no OpenGL device (run under xvfb-run)";
        ResetTestFrame();
    }
    void TearDown() override {
        // State is reset after every test and GL must report no error, so a test that leaves a GL
        // error fails here even when its own checks passed.
        device->ResetState();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Draws the texture over (0, 0)-(400, 200) in screen space, texel for
    // 100 x 100 pixels, with v = 0 at the top; returns the frame.
    CFrame DrawTexture(CTexture* texture) {
        // Nearest filtering keeps each 100 x 100 block a single texel's colour, so block centres
        // can be compared with small tolerances.
        texture->minFilter = GL_NEAREST;
        texture->magFilter = GL_NEAREST;
        device->Begin2D(640, 480);
        device->BindTexture(0, texture);
        // REPLACE shows the texel colour alone, ignoring the vertex colour. MODULATE is set back
        // afterwards for the drawing that follows.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glBegin(GL_QUADS);
        // Texture v = 0 goes to screen y = 0, the top, so the image's first row shows at the top
        // only if the upload keeps rows in order.
        glTexCoord2f(0, 0);
        glVertex3f(0, 0, -1);
        glTexCoord2f(1, 0);
        glVertex3f(400, 0, -1);
        glTexCoord2f(1, 1);
        glVertex3f(400, 200, -1);
        glTexCoord2f(0, 1);
        glVertex3f(0, 200, -1);
        glEnd();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        device->End2D();
        device->ResetState();
        return ReadTestFrame();
    }

    COGLDevice* device = nullptr;
};

TEST_F(TextureTest, EveryUploadFormatShowsItsTexelsUpright) {
    struct Case {
        const char* name;
        F format;
        bool converted;
        bool grey;
        int tolerance;
    };
    const Case cases[] = {
        {"RGBA8", F::MakeFormat(F::MODEL_RGB, 0x08080808, 0x00010203), false, false, 1},
        {"BGRA8", F::MakeFormat(F::MODEL_RGB, 0x08080808, 0x02010003), false, false, 1},
        {"RGB8", F::MakeFormat(F::MODEL_RGB, 0x08080800, 0x000102FF), false, false, 1},
        {"BGR8", F::MakeFormat(F::MODEL_RGB, 0x08080800, 0x020100FF), false, false, 1},
        {"L8", F::MakeFormat(F::MODEL_LUMINANCE, 0x08000000, 0x00FFFFFF), false, true, 1},
        {"LA8", F::MakeFormat(F::MODEL_LUMINANCE, 0x08080000, 0x0003FFFF), false, true, 1},
        {"RGB 16 bits a channel", F::MakeFormat(F::MODEL_RGB, 0x10101000, 0x000102FF), true, false, 2},
        {"RGB 5-6-5", F::MakeFormat(F::MODEL_RGB, 0x05060500, 0x000102FF), true, false, 9},
        {"YCbCr8", F::MakeFormat(F::MODEL_YCBCR, 0x08080800, 0x000102FF), true, false, 6},
    };
    for (const Case& c : cases) {
        CImage source, image;
        MakeRGBA(source);
        // Grey cases skip Convert. The red byte is copied in as luminance, plus alpha as a second
        // byte when pixels are 2 bytes, so the expected grey is just the texel's red.
        if (c.grey) {
            // Grey pictures hold the red value as luminance.
            F format = c.format;
            format.SetSize(4, 2);
            image.Create(format);
            int bytes = format.bitsPerPixel / 8;
            for (int i = 0; i < 8; ++i) {
                image.GetPixels()[i * bytes] = source.GetPixels()[i * 4];
                if (bytes == 2) image.GetPixels()[i * bytes + 1] = source.GetPixels()[i * 4 + 3];
            }
        } else {
            source.Convert(c.format, image);
        }
        // No pixels here would mean Convert refused the format.
        ASSERT_NE(image.GetPixels(), nullptr) << c.name;
        // The sink starts just before CreateTexture, so it catches only that call's log.
        CCaptureSink sink;
        CTexture* texture = device->CreateTexture(image);
        ASSERT_NE(texture, nullptr) << c.name;
        // The exact warning line shows whether the device converted the image on the CPU. Formats
        // GL takes directly must stay quiet.
        EXPECT_EQ(sink.Contains("Performance Warning: Convertion during texture creation\n"), c.converted)
            << c.name << ": " << sink.Text();
        EXPECT_EQ(texture->width, 4);
        EXPECT_EQ(texture->height, 2);
        EXPECT_EQ(texture->target, GL_TEXTURE_2D);
        CFrame frame = DrawTexture(texture);
        for (int ty = 0; ty < 2; ++ty) {
            for (int tx = 0; tx < 4; ++tx) {
                const uint8_t* t = kTexels[ty][tx];
                // Texel (tx, ty) covers 100 x 100 pixels and is sampled at its centre; texel 3,1
                // is read at (350, 150).
                CRGBA got = frame.At(tx * 100 + 50, ty * 100 + 50);
                bool ok = c.grey ? Near(got, Grey(t), Grey(t), Grey(t), c.tolerance)
                                 : Near(got, t[0], t[1], t[2], c.tolerance);
                EXPECT_TRUE(ok) << c.name << " texel " << tx << "," << ty << " got " << got.r << " " << got.g << " "
                                << got.b;
            }
        }
        VORN_DELETE(texture);
    }
}

TEST_F(TextureTest, BgrWithoutTheExtensionIsConverted) {
    // Clearing GLEW's flag for the BGRA extension makes the device take its fallback path. The
    // flag is restored right after CreateTexture, before any assert can leave the test, so later
    // tests see the real value.
    GLboolean saved = __GLEW_EXT_bgra;
    __GLEW_EXT_bgra = GL_FALSE;
    CImage source, image;
    MakeRGBA(source);
    source.Convert(F::MakeFormat(F::MODEL_RGB, 0x08080800, 0x020100FF), image);
    CCaptureSink sink;
    CTexture* texture = device->CreateTexture(image);
    __GLEW_EXT_bgra = saved;
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(sink.Contains("Performance Warning: Convertion during texture creation\n"));
    CFrame frame = DrawTexture(texture);
    // Red in the first column and blue in the third show the channels were put back in RGB order.
    EXPECT_TRUE(Near(frame.At(50, 50), 255, 0, 0));
    EXPECT_TRUE(Near(frame.At(250, 50), 0, 0, 255));
    VORN_DELETE(texture);
}

TEST_F(TextureTest, OddRowSizesAndMipmapsAreRight) {
    // 2 x 2 RGB rows are 6 bytes: no 4-byte row padding may be assumed.
    F format;
    format.Set(F::PRESET_RGB8, 2, 2);
    CImage image;
    image.Create(format);
    const uint8_t texels[4][3] = {{250, 10, 0}, {0, 200, 30}, {40, 0, 220}, {120, 120, 120}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) image.GetPixels()[i * 3 + c] = texels[i][c];
    CTexture* texture = device->CreateTexture(image);
    ASSERT_NE(texture, nullptr);
    // A new texture defaults to trilinear minification, linear magnification and repeat wrapping
    // on both axes.
    EXPECT_EQ(texture->minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(texture->magFilter, GL_LINEAR);
    EXPECT_EQ(texture->wrapS, GL_REPEAT);
    EXPECT_EQ(texture->wrapT, GL_REPEAT);
    GLint unpack = 0;
    // The upload may change GL_UNPACK_ALIGNMENT for its 6-byte rows but must restore GL's default
    // of 4, or later uploads of padded rows would be read wrongly.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    EXPECT_EQ(unpack, 4) << "the upload restores the unpack alignment";
    // The mipmap chain goes down to 1 x 1: level 1 exists.
    device->BindTexture(0, texture);
    GLint levelWidth = 0;
    // Level 1 of a 2 x 2 texture is 1 x 1. GL reports width 0 for a level that was never built.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelWidth);
    EXPECT_EQ(levelWidth, 1);
    // The reset after the manual bind lets DrawTexture start from default state.
    device->ResetState();
    // Drawn over 400 x 200: texel columns are 200 wide, rows 100 tall.
    CFrame frame = DrawTexture(texture);
    for (int i = 0; i < 4; ++i) {
        // Texel i sits in column i % 2 and row i / 2, so i = 3 is read at (300, 150).
        CRGBA got = frame.At((i % 2) * 200 + 100, (i / 2) * 100 + 50);
        EXPECT_TRUE(Near(got, texels[i][0], texels[i][1], texels[i][2])) << i << ": " << got.r << " " << got.g;
    }
    VORN_DELETE(texture);
}

TEST_F(TextureTest, EmptyImageFailsWithoutACrash) {
    CImage empty;
    CCaptureSink sink;
    // An image with no pixels gives null with an [OPENGL] log line, and TearDown confirms it left
    // no GL error.
    EXPECT_EQ(device->CreateTexture(empty), nullptr);
    EXPECT_TRUE(sink.Contains("[OPENGL]"));
}

// Six solid faces, each its own colour.
struct CFaces {
    // Each face is an 8 x 8 RGB8 image filled with one colour from kColours.
    CImage images[6];
    static constexpr uint8_t kColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                              {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    CFaces() {
        for (int i = 0; i < 6; ++i) {
            F format;
            format.Set(F::PRESET_RGB8, 8, 8);
            images[i].Create(format);
            for (int p = 0; p < 64; ++p)
                for (int c = 0; c < 3; ++c) images[i].GetPixels()[p * 3 + c] = kColours[i][c];
        }
    }
};
// An out-of-class definition of kColours, which the tests read through pointers.
constexpr uint8_t CFaces::kColours[6][3];

TEST_F(TextureTest, CubeMapFacesLandOnTheirAxes) {
    CFaces faces;
    CTexture* cube = device->CreateCubeMap(faces.images[0], faces.images[1], faces.images[2], faces.images[3],
                                           faces.images[4], faces.images[5]);
    ASSERT_NE(cube, nullptr);
    // A cube map reports width and height as -1 rather than a face size.
    EXPECT_EQ(cube->width, -1);
    EXPECT_EQ(cube->height, -1);
    EXPECT_EQ(cube->target, GL_TEXTURE_CUBE_MAP);
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    device->Begin2D(640, 480);
    device->BindTexture(0, cube);
    // Binding a cube map enables cube-map texturing and disables 2D on that unit, so the quads
    // sample the cube.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (int i = 0; i < 6; ++i) {
        // One coordinate set before glBegin applies to all four vertices, so each 50 x 50 quad
        // samples a single direction. The order +X, -X, +Y, -Y, +Z, -Z follows CreateCubeMap's
        // argument order.
        glTexCoord3fv(directions[i]);
        glBegin(GL_QUADS);
        glVertex3f(i * 100.0f, 0, -1);
        glVertex3f(i * 100.0f + 50, 0, -1);
        glVertex3f(i * 100.0f + 50, 50, -1);
        glVertex3f(i * 100.0f, 50, -1);
        glEnd();
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    device->End2D();
    device->ResetState();
    CFrame frame = ReadTestFrame();
    for (int i = 0; i < 6; ++i) {
        const uint8_t* c = CFaces::kColours[i];
        // Quad i spans x from i * 100 to i * 100 + 50, so (i * 100 + 25, 25) lies at its centre.
        EXPECT_TRUE(Near(frame.At(i * 100 + 25, 25), c[0], c[1], c[2])) << "face " << i;
    }
    VORN_DELETE(cube);
}

TEST_F(TextureTest, CubeMapWithAnEmptyFaceIsNull) {
    CFaces faces;
    // Emptying one face must make the whole cube map fail.
    faces.images[3].Free();
    CCaptureSink sink;
    EXPECT_EQ(device->CreateCubeMap(faces.images[0], faces.images[1], faces.images[2], faces.images[3],
                                    faces.images[4], faces.images[5]),
              nullptr);
}

std::string WriteTga(const CImage& image, const std::string& name) {
    std::string path = ::testing::TempDir() + name;
    // The path is TempDir plus the name with nothing between, since gtest's TempDir ends in a
    // separator. Close comes before returning, so the file is complete when loaded.
    NVorn::CFileWriter writer(path.c_str(), 0);
    NVorn::CTGAFormat tga;
    EXPECT_TRUE(tga.Write(writer, image));
    writer.Close();
    return path;
}

TEST_F(TextureTest, LoadsFilesAndReportsMissingOnes) {
    CImage rgba, bgra;
    MakeRGBA(rgba);
    // The TGA holds BGRA data. Red at the top left and magenta below it show that loading keeps
    // the image's top row at the top.
    rgba.Convert(F::MakeFormat(F::MODEL_RGB, 0x08080808, 0x02010003), bgra);
    std::string path = WriteTga(bgra, "texture_load.tga");
    CTexture* texture = device->LoadTexture(path.c_str());
    ASSERT_NE(texture, nullptr);
    CFrame frame = DrawTexture(texture);
    EXPECT_TRUE(Near(frame.At(50, 50), 255, 0, 0)) << "TGA top row shows at the top";
    EXPECT_TRUE(Near(frame.At(50, 150), 255, 0, 255));
    VORN_DELETE(texture);

    EXPECT_EQ(device->LoadTexture("no/such/texture.tga"), nullptr);
    NVorn::CFileReader closed;
    // A default-constructed reader has no file open, and loading from it gives null.
    EXPECT_EQ(device->LoadTexture(closed), nullptr);
    // A file that is no image.
    std::string junk = ::testing::TempDir() + "junk.tga";
    FILE* f = fopen(junk.c_str(), "wb");
    fputs("not a picture at all", f);
    fclose(f);
    // Content that does not decode gives null, even under a .tga name.
    EXPECT_EQ(device->LoadTexture(junk.c_str()), nullptr);
    remove(junk.c_str());
    remove(path.c_str());
}

TEST_F(TextureTest, LoadCubeMapNeedsAllSixFiles) {
    CFaces faces;
    std::vector<std::string> paths;
    const char* names[6] = {"posx.tga", "negx.tga", "posy.tga", "negy.tga", "posz.tga", "negz.tga"};
    for (int i = 0; i < 6; ++i) {
        CImage bgr;
        // Faces are saved as BGR TGA files. One missing path, in the third slot, must make the
        // whole LoadCubeMap call null.
        faces.images[i].Convert(F::MakeFormat(F::MODEL_RGB, 0x08080800, 0x020100FF), bgr);
        paths.push_back(WriteTga(bgr, names[i]));
    }
    CTexture* cube = device->LoadCubeMap(paths[0].c_str(), paths[1].c_str(), paths[2].c_str(), paths[3].c_str(),
                                         paths[4].c_str(), paths[5].c_str());
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->target, GL_TEXTURE_CUBE_MAP);
    VORN_DELETE(cube);
    EXPECT_EQ(device->LoadCubeMap(paths[0].c_str(), paths[1].c_str(), "missing.tga", paths[3].c_str(),
                                  paths[4].c_str(), paths[5].c_str()),
              nullptr);
    for (const std::string& p : paths) remove(p.c_str());
}

} // namespace
