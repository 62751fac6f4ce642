// effect_registry.h - the one place that registers the effect classes, in
// the fixed order of the script keyword table (class ids follow it).
// Depends on: every effect module.
#pragma once

// Registers every effect class once; later calls do nothing. Call it at
// start-up after the image formats registered.
void RegisterEffectClasses();

// Each effect module registers its classes (all of them consecutive in the
// table) through one function.
void RegisterEffect_animmodel();
void RegisterEffect_beam();
void RegisterEffect_bloom();
void RegisterEffect_bones();
void RegisterEffect_camera();
void RegisterEffect_chain();
void RegisterEffect_clear();
void RegisterEffect_cracklepath();
void RegisterEffect_destructoroad();
void RegisterEffect_gitstext();
void RegisterEffect_grid();
void RegisterEffect_group();
void RegisterEffect_light();
void RegisterEffect_md5anim();
void RegisterEffect_md5mesh();
void RegisterEffect_metaballs();
void RegisterEffect_midisync();
void RegisterEffect_model();
void RegisterEffect_monitor();
void RegisterEffect_motionblur();
void RegisterEffect_nullobj();
void RegisterEffect_object();
void RegisterEffect_particles();
void RegisterEffect_picture();
void RegisterEffect_scene();
void RegisterEffect_shader();
void RegisterEffect_texture();
void RegisterEffect_linemesh();
