// effect_registry.cpp - the effect keyword table. One call per module, in
// table order; modules not built yet are listed in the comment and join the
// list where they stand.
// Depends on: every effect module.
#include "effects/effect_registry.h"

// The full order (class name, keyword, module):
//   CEffect_AnimModel         animmodel         effect_animmodel
//   CEffect_Beam              beam              effect_beam
//   CEffect_Bloom             bloom             effect_bloom
//   CEffect_ShaderMesh        shadermesh        effect_bones
//   CEffect_Bones             bones             effect_bones
//   CEffect_Camera            camera            effect_camera
//   CEffect_Chain             chain             effect_chain
//   CEffect_TimedChain        timedchain        effect_chain
//   CEffect_Clear             clear             effect_clear
//   CEffect_Palette           palette           effect_clear
//   CEffect_CracklePath       cracklepath       effect_cracklepath
//   CEffect_DestructoRoad     destructoroad     effect_destructoroad
//   CEffect_GitsText          gitstext          effect_gitstext
//   CEffect_Grid              grid              effect_grid
//   CEffect_Group             group             effect_group
//   CEffect_Light             light             effect_light
//   CEffect_MD5Anim           md5anim           effect_md5anim
//   CEffect_MD5Mesh           md5mesh           effect_md5mesh
//   CEffect_MetaBalls         metaballs         effect_metaballs
//   CEffect_MidiSync          midisync          effect_midisync
//   CEffect_MidiCubes         midicubes         effect_midisync
//   CEffect_Model             model             effect_model
//   CEffect_Monitor           monitor           effect_monitor
//   CEffect_MotionBlur        motionblur        effect_motionblur
//   CEffect_NullObj           nullobj           effect_nullobj
//   CEffect_Object            object            effect_object
//   CEffect_Particles         particles         effect_particles
//   CEffect_Picture           picture           effect_picture
//   CEffect_Scene             scene             effect_scene
//   CEffect_Shader            shader            effect_shader
//   CEffect_Texture           texture           effect_texture
//   CEffect_CubeMap           cubemap           effect_texture
//   CEffect_GeneratedCubeMap  generatedcubemap  effect_texture
//   CEffect_GitsTexture       gitstexture       effect_texture
//   CEffect_LineMesh          linemesh          effect_linemesh

void RegisterEffectClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEffect_animmodel();
    RegisterEffect_beam();
    RegisterEffect_bloom();
    RegisterEffect_bones();
    RegisterEffect_camera();
    RegisterEffect_chain();
    RegisterEffect_clear();
    RegisterEffect_cracklepath();
    RegisterEffect_destructoroad();
    RegisterEffect_gitstext();
    RegisterEffect_grid();
    RegisterEffect_group();
    RegisterEffect_light();
    RegisterEffect_md5anim();
    RegisterEffect_md5mesh();
    RegisterEffect_metaballs();
    RegisterEffect_midisync();
    RegisterEffect_model();
    RegisterEffect_monitor();
    RegisterEffect_motionblur();
    RegisterEffect_nullobj();
    RegisterEffect_object();
    RegisterEffect_particles();
    RegisterEffect_picture();
    RegisterEffect_scene();
    RegisterEffect_shader();
    RegisterEffect_texture();
    RegisterEffect_linemesh();
}
