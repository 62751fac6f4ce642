// trail_draw.h - drawing the crack-path trails the formats module grows and
// meshes: one indexed draw per trail with its placement, texture and the
// running spot's brightness as vertex alpha.
// Depends on: trail (data), the device (state, textures), GLEW.
#pragma once

class CTrail;
class CTrailSet;

// Vertex colours from the brightness, then one indexed draw; nothing for a
// trail not built or without strips.
void DrawTrail(CTrail& trail);
// Additive, alpha-tested strips pulled toward the viewer in depth so that
// they win against the surface they lie on. Nothing without a device.
void DrawTrails(CTrailSet& trails);
