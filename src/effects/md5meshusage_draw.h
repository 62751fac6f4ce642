// md5meshusage_draw.h - drawing a joint usage with GPU skinning.
// Depends on: md5meshusage, md5skeleton (instance), GLEW.
#pragma once

class CJointUsage;
class CSkeletonInstance;

// For each group: uploads the world and skinning matrices of its slots to
// "Bones" and "JointNormals" of the current GLSL program and draws its
// triangles from the client arrays the caller bound. Needs a current GL
// context.
void DrawJointUsage(const CJointUsage& usage, const CSkeletonInstance& instance);
