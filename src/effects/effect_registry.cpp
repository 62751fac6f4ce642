// effect_registry.cpp - the effect keyword table and its registration.
// The order is fixed: class ids and the shadowing of a keyword registered
// twice follow it, and tools list classes in it.
// Depends on: class registry, every effect module (through the factories).
#include "effects/effect_registry.h"

#include <cstring>

// The order here sets the registration order, and with it the class ids and which registration of
// a doubled keyword wins. It is not alphabetical: shadermesh comes before bones, and timedchain
// comes right after chain. Sorting the table would therefore change behaviour.
const CEffectClass kEffectClasses[] = {
    {"animmodel", "CEffect_AnimModel", NewEffect_AnimModel},
    {"beam", "CEffect_Beam", NewEffect_Beam},
    {"bloom", "CEffect_Bloom", NewEffect_Bloom},
    {"shadermesh", "CEffect_ShaderMesh", NewEffect_ShaderMesh},
    {"bones", "CEffect_Bones", NewEffect_Bones},
    {"camera", "CEffect_Camera", NewEffect_Camera},
    {"chain", "CEffect_Chain", NewEffect_Chain},
    {"timedchain", "CEffect_TimedChain", NewEffect_TimedChain},
    {"clear", "CEffect_Clear", NewEffect_Clear},
    {"palette", "CEffect_Palette", NewEffect_Palette},
    {"cracklepath", "CEffect_CracklePath", NewEffect_CracklePath},
    {"destructoroad", "CEffect_DestructoRoad", NewEffect_DestructoRoad},
    {"gitstext", "CEffect_GitsText", NewEffect_GitsText},
    {"grid", "CEffect_Grid", NewEffect_Grid},
    {"group", "CEffect_Group", NewEffect_Group},
    {"light", "CEffect_Light", NewEffect_Light},
    {"md5anim", "CEffect_MD5Anim", NewEffect_MD5Anim},
    {"md5mesh", "CEffect_MD5Mesh", NewEffect_MD5Mesh},
    {"metaballs", "CEffect_MetaBalls", NewEffect_MetaBalls},
    {"midisync", "CEffect_MidiSync", NewEffect_MidiSync},
    {"midicubes", "CEffect_MidiCubes", NewEffect_MidiCubes},
    {"model", "CEffect_Model", NewEffect_Model},
    {"monitor", "CEffect_Monitor", NewEffect_Monitor},
    {"motionblur", "CEffect_MotionBlur", NewEffect_MotionBlur},
    {"nullobj", "CEffect_NullObj", NewEffect_NullObj},
    {"object", "CEffect_Object", NewEffect_Object},
    {"particles", "CEffect_Particles", NewEffect_Particles},
    {"picture", "CEffect_Picture", NewEffect_Picture},
    {"scene", "CEffect_Scene", NewEffect_Scene},
    {"shader", "CEffect_Shader", NewEffect_Shader},
    {"texture", "CEffect_Texture", NewEffect_Texture},
    {"cubemap", "CEffect_CubeMap", NewEffect_CubeMap},
    {"generatedcubemap", "CEffect_GeneratedCubeMap", NewEffect_GeneratedCubeMap},
    {"gitstexture", "CEffect_GitsTexture", NewEffect_GitsTexture},
    {"linemesh", "CEffect_LineMesh", NewEffect_LineMesh},
};

// The count is computed here, where the array's bound is known. The header declares the array
// without a bound, so other files cannot take its sizeof and read this count instead.
const int kEffectClassCount = static_cast<int>(sizeof kEffectClasses / sizeof kEffectClasses[0]);

void RegisterEffectClasses() {
    // done is set before the loop runs. A call made during registration, or any later call,
    // therefore returns at once without registering again.
    static bool done = false;
    if (done) return;
    done = true;
    for (int i = 0; i < kEffectClassCount; ++i)
        NVorn::Register(kEffectClasses[i].className, kEffectClasses[i].keyword, kEffectClasses[i].factory);
}

// A linear search using strcmp, so keyword must not be null. The first entry with a matching
// keyword is registered and the search stops.
bool RegisterEffectClass(const char* keyword) {
    for (int i = 0; i < kEffectClassCount; ++i) {
        if (strcmp(kEffectClasses[i].keyword, keyword) != 0) continue;
        NVorn::Register(kEffectClasses[i].className, kEffectClasses[i].keyword, kEffectClasses[i].factory);
        return true;
    }
    // Reached only when no entry of the table has the keyword.
    return false;
}
