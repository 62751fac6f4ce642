// test_effect_texture.cpp - the texture family on the real device: texture,
// gitstexture and cubemap publish what they loaded under their name (null
// when it failed, and the show goes on), never run whatever their times, a
// gitstexture's ".image" is the decoded picture; a generated cube map holds
// in every direction what its children drew that way, at 512 x 512 whatever
// its "texturesize", and leaves the frame as if drawn in its corner.
#include "effects/effect_texture.h"
#include "gfx/ogldevice.h"
#include "support/capture_sink.h"
#include "support/effect_show.h"

#include <vorn/func/classregistry.h>
#include <vorn/func/image.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kShow = TEST_SOURCE_DIR "/tests/shows/effects";

// A box of half size 10 around its "centre": every wall is split into four
// quadrants of distinct colours (see BoxColour). Publishes "transform" with
// the translation that puts a generated cube map's eye (5 above the
// transform) at the centre.
class CTestBox : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetVec3("centre", centre, CVector3());
        SetValue("transform", CVariant(CMatrix4::Translation(centre.x, centre.y - 5, centre.z)));
    }
    void Update(float t, float a) override { CEffect::Update(t, a); }
    void Render(float, float) override {
        glDisable(GL_CULL_FACE);
        glBegin(GL_QUADS);
        for (int wall = 0; wall < 6; ++wall) {
            int axis = wall / 2;
            float side = wall % 2 ? -10.0f : 10.0f;
            // The other two axes, in order.
            int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
            for (int q = 0; q < 4; ++q) {
                float a0 = q & 1 ? 0.0f : -10.0f, b0 = q & 2 ? 0.0f : -10.0f;
                int r, g, bl;
                BoxColour(wall, q, r, g, bl);
                glColor3ub(r, g, bl);
                const float corners[4][2] = {{a0, b0}, {a0 + 10, b0}, {a0 + 10, b0 + 10}, {a0, b0 + 10}};
                for (const auto& c : corners) {
                    float p[3];
                    p[axis] = side;
                    p[a] = c[0];
                    p[b] = c[1];
                    glVertex3f(centre.x + p[0], centre.y + p[1], centre.z + p[2]);
                }
            }
        }
        glEnd();
    }
    // Wall 0..5 = +X, -X, +Y, -Y, +Z, -Z; quadrant bit 1: the first other
    // axis positive, bit 2: the second (x, y, z order without the wall's).
    static void BoxColour(int wall, int quadrant, int& r, int& g, int& b) {
        r = (wall + 1) * 36;
        g = (quadrant + 1) * 60;
        b = 200;
    }
    CVector3 centre;
};

void RegisterBox() {
    static bool done = false;
    if (done) return;
    done = true;
    NVorn::Register("CTestBox", "testbox", VORN_CLASS_FACTORY(CTestBox));
}

class TextureEffectsTest : public CEffectShowTest {
protected:
    TextureEffectsTest() : CEffectShowTest(kShow) {}
    void SetUp() override {
        CEffectShowTest::SetUp();
        RegisterBox();
    }

    // Samples a cube map in each direction (one small quad per direction,
    // texture replacing the colour) and returns what was drawn.
    std::vector<CRGBA> SampleCube(CTexture* cube, const std::vector<CVector3>& directions) {
        device->ResetState();
        device->Begin2D(640, 480);
        device->BindTexture(0, cube);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glBegin(GL_QUADS);
        for (size_t i = 0; i < directions.size(); ++i) {
            const CVector3& d = directions[i];
            glTexCoord3f(d.x, d.y, d.z);
            float x = 10.0f * i;
            glVertex3f(x, 0, -1);
            glVertex3f(x + 8, 0, -1);
            glVertex3f(x + 8, 8, -1);
            glVertex3f(x, 8, -1);
        }
        glEnd();
        device->End2D();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        device->ResetState();
        CFrame f = ReadTestFrame();
        std::vector<CRGBA> out;
        for (size_t i = 0; i < directions.size(); ++i) out.push_back(f.At(static_cast<int>(10 * i + 4), 4));
        return out;
    }
};

TEST_F(TextureEffectsTest, TexturePublishesItsTextureUnderItsNameAndItsNameWithADot) {
    Build("texture {\n  name bands\n  texturefile \"../../../data/effects/basn2c08.png\"\n}\n");
    CTexture* texture = ObjectAt<CTexture>("bands");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(PointerAt("bands."), texture);
    EXPECT_EQ(texture->width, 32);
    EXPECT_EQ(texture->height, 32);
    EXPECT_EQ(texture->target, GL_TEXTURE_2D);
    // Only a gitstexture has an image.
    CVariant image;
    EXPECT_FALSE(demo->LookupValue("bands.image", image));
}

TEST_F(TextureEffectsTest, MissingOrUnnamedFilesPublishNullAndTheShowGoesOn) {
    CCaptureSink sink;
    Build("texture {\n  name none\n  prio 1\n}\n"
          "texture {\n  name missing\n  texturefile \"textures/missing.tga\"\n}\n"
          "gitstexture {\n  name gitsmissing\n  texturefile \"data/textures/missing.png\"\n}\n"
          "cubemap {\n  name cubemissing\n  posx \"testdata/posx.tga\"\n  negx \"testdata/negx.tga\"\n  posy \"testdata/posy.tga\"\n"
          "  negy \"testdata/negy.tga\"\n  posz \"testdata/posz.tga\"\n  negz \"testdata/gone.tga\"\n}\n"
          "picture {\n  start (0 0)\n  size (16 16)\n  texture \"missing\"\n}\n");
    for (const char* name : {"none", "missing", "gitsmissing", "cubemissing"}) {
        CVariant v;
        ASSERT_TRUE(demo->LookupValue(name, v)) << name;
        EXPECT_EQ(v.GetKind(), CVariant::kPointer) << name;
        EXPECT_EQ(v.ToPointer(), nullptr) << name;
    }
    // The gitstexture's image is published all the same, and empty.
    NVorn::CImage* image = static_cast<NVorn::CImage*>(PointerAt("gitsmissing.image"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPixels(), nullptr);
    // One line for each failure, naming the file; none for the unnamed one.
    EXPECT_TRUE(sink.Contains("data/textures/missing.tga")) << sink.Text();
    EXPECT_TRUE(sink.Contains("data/textures/missing.png")) << sink.Text();
    EXPECT_TRUE(sink.Contains("cube map 'cubemissing'")) << sink.Text();
    EXPECT_FALSE(sink.Contains("'none'")) << sink.Text();
    // The picture after them draws, untextured.
    Frame(0);
    EXPECT_TRUE(Near(ReadTestFrame().At(8, 8), 0, 255, 0));
}

TEST_F(TextureEffectsTest, ResourceEffectsNeverBecomeActiveWhateverTheirTimes) {
    Build("texture {\n  name a\n  starttime 0\n  endtime 10\n  texturefile \"../../../data/effects/basn2c08.png\"\n}\n"
          "gitstexture {\n  name b\n  starttime 1\n  texturefile \"../../data/effects/basn2c08.png\"\n}\n"
          "cubemap {\n  name c\n  duration 5\n  posx \"testdata/posx.tga\"\n}\n");
    for (float t : {0.0f, 1.0f, 4.0f, 9.0f}) {
        Frame(t);
        EXPECT_EQ(static_cast<CEffect_Group*>(demo->GetRoot())->GetActive().Count(), 0) << t;
    }
    for (const char* name : {"a", "b", "c"}) {
        CEffect* e = Named(name);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->starttime, -1);
        EXPECT_FLOAT_EQ(e->endtime, -1);
        EXPECT_FLOAT_EQ(e->duration, 0);
        CVariant v;
        EXPECT_FALSE(e->GetValue("localtime", v)) << name;
    }
}

// The name is used as written, from the working directory (no data/).
TEST_F(TextureEffectsTest, GitsTextureImageIsTheLoadedPictureAndItsTextureIsNearestFiltered) {
    int width = 0, height = 0;
    std::vector<uint8_t> reference;
    if (!ReadReferencePng(TEST_SOURCE_DIR "/tests/data/effects/200x32_rgb.png", width, height, reference))
        GTEST_SKIP() << "no reference PNG decoder";
    Build("gitstexture {\n  name font\n  texturefile \"../../data/effects/200x32_rgb_bl_raw.tga\"\n}\n");
    CTexture* texture = ObjectAt<CTexture>("font");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->minFilter, GL_NEAREST);
    EXPECT_EQ(texture->magFilter, GL_NEAREST);
    NVorn::CImage* image = static_cast<NVorn::CImage*>(PointerAt("font.image"));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->GetPixels(), nullptr);
    ASSERT_EQ(image->GetWidth(), width);
    ASSERT_EQ(image->GetHeight(), height);
    // Stored channel c holds component slot[c] (the TGA keeps its
    // blue-green-red order); the top row comes first.
    const NVorn::CImage::CFormat& format = image->GetFormat();
    ASSERT_EQ(format.bitsPerPixel, 24);
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* got = image->GetPixels() + y * format.rowBytes + x * 3;
            const uint8_t* want = &reference[(y * width + x) * 4];
            for (int c = 0; c < 3; ++c) mismatches += got[c] != want[format.slot[c]];
        }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(TextureEffectsTest, CubeMapFacesLieOnTheirAxes) {
    Build("cubemap {\n  name sky\n  posx \"testdata/posx.tga\"\n  negx \"testdata/negx.tga\"\n  posy \"testdata/posy.tga\"\n"
          "  negy \"testdata/negy.tga\"\n  posz \"testdata/posz.tga\"\n  negz \"testdata/negz.tga\"\n}\n");
    CTexture* cube = ObjectAt<CTexture>("sky");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->target, GL_TEXTURE_CUBE_MAP);
    std::vector<CRGBA> got = SampleCube(cube, {CVector3(1, 0.2f, 0.1f), CVector3(-1, 0.1f, 0.2f), CVector3(0.2f, 1, 0.1f),
                                               CVector3(0.1f, -1, 0.2f), CVector3(0.1f, 0.2f, 1), CVector3(0.2f, 0.1f, -1)});
    const int want[6][3] = {{255, 0, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {0, 0, 255}, {255, 255, 0}};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(got[i], want[i][0], want[i][1], want[i][2])) << "face " << i;
}

// The directions that hit the middle of each quadrant of each box wall.
std::vector<CVector3> QuadrantDirections() {
    std::vector<CVector3> out;
    for (int wall = 0; wall < 6; ++wall) {
        int axis = wall / 2;
        int a = axis == 0 ? 1 : 0, b = axis == 2 ? 1 : 2;
        for (int q = 0; q < 4; ++q) {
            float d[3];
            d[axis] = wall % 2 ? -1.0f : 1.0f;
            d[a] = q & 1 ? 0.5f : -0.5f;
            d[b] = q & 2 ? 0.5f : -0.5f;
            out.push_back(CVector3(d[0], d[1], d[2]));
        }
    }
    return out;
}

const char* const kGeneratedScript =
    "palette {\n  grey (0.5 0.5 0.5 1)\n}\n"
    "testbox {\n  name box\n  passive\n  centre (3 8 -4)\n}\n"
    "generatedcubemap {\n  name env\n  texturesize 1024\n  nearplane 0.1\n  farplane 100\n"
    "  transform \"box.transform\"\n"
    "  clear {\n    color grey\n  }\n"
    "  group {\n    testbox {\n      centre (3 8 -4)\n    }\n  }\n"
    "}\n";

TEST_F(TextureEffectsTest, GeneratedCubeMapHoldsWhatItsChildrenDrewInEachDirection) {
    Build(kGeneratedScript);
    CTexture* cube = ObjectAt<CTexture>("env");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->minFilter, GL_NEAREST);
    EXPECT_EQ(cube->magFilter, GL_NEAREST);
    Frame(0);
    std::vector<CVector3> directions = QuadrantDirections();
    std::vector<CRGBA> got = SampleCube(cube, directions);
    for (int wall = 0; wall < 6; ++wall)
        for (int q = 0; q < 4; ++q) {
            int r, g, b;
            CTestBox::BoxColour(wall, q, r, g, b);
            CRGBA c = got[wall * 4 + q];
            EXPECT_TRUE(Near(c, r, g, b)) << "wall " << wall << " quadrant " << q << ": got " << c.r << " " << c.g << " "
                                          << c.b;
        }
}

TEST_F(TextureEffectsTest, GeneratedCubeMapFacesAre512SquareWhateverTheTextureSize) {
    Build(kGeneratedScript);
    auto* effect = dynamic_cast<CEffect_GeneratedCubeMap*>(Named("env"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetTextureSize(), 1024);
    Frame(0);
    device->BindTexture(0, effect->GetCube());
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, 512);
        EXPECT_EQ(h, 512);
    }
    device->ResetState();
}

// The frame keeps what the children drew for the last face (-Z) in its
// lower-left 512 x 480 pixels, colour and depth, and nothing else changes;
// the viewport is the frame's again.
TEST_F(TextureEffectsTest, GeneratedCubeMapLeavesTheLastFaceInTheFramesCorner) {
    Build(kGeneratedScript);
    auto* effect = dynamic_cast<CEffect_GeneratedCubeMap*>(Named("env"));
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->IsOffscreen());
    Fill(0, 0, 80);
    Frame(0);
    CFrame f = ReadTestFrame();
    float cornerDepth = 1, outsideDepth = 0;
    glReadPixels(100, 100, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &cornerDepth);
    glReadPixels(600, 100, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &outsideDepth);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);

    std::vector<uint8_t> face(512 * 512 * 4);
    device->BindTexture(0, effect->GetCube());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    device->ResetState();

    int mismatches = 0;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 512; x += 7) {
            const uint8_t* t = &face[((479 - y) * 512 + x) * 4];
            mismatches += !Near(f.At(x, y), t[0], t[1], t[2], 0);
        }
    EXPECT_EQ(mismatches, 0);
    for (int y = 0; y < 480; y += 40)
        for (int x = 512; x < 640; x += 20) EXPECT_TRUE(Near(f.At(x, y), 0, 0, 80)) << x << "," << y;
    EXPECT_LT(cornerDepth, 1.0f);
    EXPECT_FLOAT_EQ(outsideDepth, 1.0f);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
}

} // namespace
