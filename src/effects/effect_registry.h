// effect_registry.h - the effect classes: one table of keyword, class name
// and factory, registered in its order (class ids follow it) after the image
// formats.
// Depends on: class registry; every effect module defines its factories.
#pragma once

#include <vorn/func/classregistry.h>

struct CEffectClass {
    const char* keyword;   // the script word that creates the effect
    const char* className;
    NVorn::ClassFactory factory;
};

// The table, in registration order.
extern const CEffectClass kEffectClasses[];
extern const int kEffectClassCount;

// Registers every effect class of the table once; later calls do nothing.
// Call it at start-up after the image formats registered.
void RegisterEffectClasses();

// Registers the one class of the table created by keyword (for tools and
// fuzzers that need only a few); false when the table has no such keyword.
bool RegisterEffectClass(const char* keyword);

// The factories, each defined in the effect's own module (named for the
// keyword or its family), which the tracked allocator records.
NVorn::CRegistered* NewEffect_AnimModel(); // effect_animmodel.cpp
NVorn::CRegistered* NewEffect_Beam(); // effect_beam.cpp
NVorn::CRegistered* NewEffect_Bloom(); // effect_bloom.cpp
NVorn::CRegistered* NewEffect_ShaderMesh(); // effect_shadermesh.cpp
NVorn::CRegistered* NewEffect_Bones(); // effect_bones.cpp
NVorn::CRegistered* NewEffect_Camera(); // effect_camera.cpp
NVorn::CRegistered* NewEffect_Chain(); // effect_chain.cpp
NVorn::CRegistered* NewEffect_TimedChain(); // effect_chain.cpp
NVorn::CRegistered* NewEffect_Clear(); // effect_clear.cpp
NVorn::CRegistered* NewEffect_Palette(); // effect_palette.cpp
NVorn::CRegistered* NewEffect_CracklePath(); // effect_cracklepath.cpp
NVorn::CRegistered* NewEffect_DestructoRoad(); // effect_destructoroad.cpp
NVorn::CRegistered* NewEffect_GitsText(); // effect_gitstext.cpp
NVorn::CRegistered* NewEffect_Grid(); // effect_grid.cpp
NVorn::CRegistered* NewEffect_Group(); // effect_group.cpp
NVorn::CRegistered* NewEffect_Light(); // effect_light.cpp
NVorn::CRegistered* NewEffect_MD5Anim(); // effect_md5anim.cpp
NVorn::CRegistered* NewEffect_MD5Mesh(); // effect_md5mesh.cpp
NVorn::CRegistered* NewEffect_MetaBalls(); // effect_metaballs.cpp
NVorn::CRegistered* NewEffect_MidiSync(); // effect_midisync.cpp
NVorn::CRegistered* NewEffect_MidiCubes(); // effect_midicubes.cpp
NVorn::CRegistered* NewEffect_Model(); // effect_model.cpp
NVorn::CRegistered* NewEffect_Monitor(); // effect_monitor.cpp
NVorn::CRegistered* NewEffect_MotionBlur(); // effect_motionblur.cpp
NVorn::CRegistered* NewEffect_NullObj(); // effect_nullobj.cpp
NVorn::CRegistered* NewEffect_Object(); // effect_object.cpp
NVorn::CRegistered* NewEffect_Particles(); // effect_particles.cpp
NVorn::CRegistered* NewEffect_Picture(); // effect_picture.cpp
NVorn::CRegistered* NewEffect_Scene(); // effect_scene.cpp
NVorn::CRegistered* NewEffect_Shader(); // effect_shader.cpp
NVorn::CRegistered* NewEffect_Texture(); // effect_texture.cpp
NVorn::CRegistered* NewEffect_CubeMap(); // effect_texture.cpp
NVorn::CRegistered* NewEffect_GeneratedCubeMap(); // effect_texture.cpp
NVorn::CRegistered* NewEffect_GitsTexture(); // effect_texture.cpp
NVorn::CRegistered* NewEffect_LineMesh(); // effect_linemesh.cpp
