// The effect classes register in one fixed order after the image formats:
// class ids and keyword shadowing follow from it, so it is checked whole.
#include "effects/effect_registry.h"

#include <vorn/func/classregistry.h>
#include <vorn/func/imageformat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(EffectRegistry, ImageFormatsThenAllEffectsInTableOrder) {
    NVorn::RegisterImageFormats();
    RegisterEffectClasses();
    RegisterEffectClasses(); // a second call registers nothing twice

    struct Row {
        const char* className;
        const char* keyword;
    };
    const std::vector<Row> expected = {
        {"CJPEGFormat", "imageformat"},
        {"CPNGFormat", "imageformat"},
        {"CTGAFormat", "imageformat"},
        {"CEffect_AnimModel", "animmodel"},
        {"CEffect_Beam", "beam"},
        {"CEffect_Bloom", "bloom"},
        {"CEffect_ShaderMesh", "shadermesh"},
        {"CEffect_Bones", "bones"},
        {"CEffect_Camera", "camera"},
        {"CEffect_Chain", "chain"},
        {"CEffect_TimedChain", "timedchain"},
        {"CEffect_Clear", "clear"},
        {"CEffect_Palette", "palette"},
        {"CEffect_CracklePath", "cracklepath"},
        {"CEffect_DestructoRoad", "destructoroad"},
        {"CEffect_GitsText", "gitstext"},
        {"CEffect_Grid", "grid"},
        {"CEffect_Group", "group"},
        {"CEffect_Light", "light"},
        {"CEffect_MD5Anim", "md5anim"},
        {"CEffect_MD5Mesh", "md5mesh"},
        {"CEffect_MetaBalls", "metaballs"},
        {"CEffect_MidiSync", "midisync"},
        {"CEffect_MidiCubes", "midicubes"},
        {"CEffect_Model", "model"},
        {"CEffect_Monitor", "monitor"},
        {"CEffect_MotionBlur", "motionblur"},
        {"CEffect_NullObj", "nullobj"},
        {"CEffect_Object", "object"},
        {"CEffect_Particles", "particles"},
        {"CEffect_Picture", "picture"},
        {"CEffect_Scene", "scene"},
        {"CEffect_Shader", "shader"},
        {"CEffect_Texture", "texture"},
        {"CEffect_CubeMap", "cubemap"},
        {"CEffect_GeneratedCubeMap", "generatedcubemap"},
        {"CEffect_GitsTexture", "gitstexture"},
        {"CEffect_LineMesh", "linemesh"},
    };

    // The list holds the latest registration first.
    std::vector<const NVorn::CClassEntry*> entries;
    for (const NVorn::CClassEntry* e = NVorn::FirstClass(); e; e = e->next) entries.insert(entries.begin(), e);
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i]->classId, static_cast<int>(i));
        EXPECT_EQ(std::string(entries[i]->className), expected[i].className) << "position " << i;
        EXPECT_EQ(std::string(entries[i]->keyword), expected[i].keyword) << "position " << i;
    }
}
