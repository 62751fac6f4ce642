// md5meshusage_draw.cpp - drawing a joint usage with GPU skinning: per
// group, the slots' world and skinning matrices go to the current GLSL
// program's "Bones" and "JointNormals" arrays, then the group's triangles
// are drawn from the client arrays the caller bound.
// Depends on: GLEW's GL header (entry points loaded by the device), the
// skeleton instance.
#include "effects/md5meshusage_draw.h"

#include "formats/md5meshusage.h"
#include "formats/md5skeleton.h"

#include <GL/glew.h>

void DrawJointUsage(const CJointUsage& usage, const CSkeletonInstance& instance) {
    const int kMaxSlots = CJointUsage::kMaxSlots;
    GLhandleARB program = glGetHandleARB ? glGetHandleARB(GL_PROGRAM_OBJECT_ARB) : 0;
    GLint bones = -1, normals = -1;
    if (program && glGetUniformLocationARB) {
        bones = glGetUniformLocationARB(program, "Bones");
        normals = glGetUniformLocationARB(program, "JointNormals");
    }
    static CMatrix4 world[kMaxSlots];
    static CMatrix4 skin[kMaxSlots];
    int joints = instance.GetJointCount();
    for (int g = 0; g < usage.GetGroupCount(); ++g) {
        const CJointUsageGroup* group = &usage.GetGroup(g);
        int slots = group->m_slots.Count() < kMaxSlots ? group->m_slots.Count() : kMaxSlots;
        for (int k = 0; k < slots; ++k) {
            int j = group->m_slots[k];
            // A free slot, or one naming a joint the instance lacks: identity.
            bool valid = j >= 0 && j < joints;
            world[k] = valid ? instance.m_world[j] : CMatrix4();
            skin[k] = valid ? instance.m_skin[j] : CMatrix4();
        }
        if (slots > 0 && bones >= 0) glUniformMatrix4fvARB(bones, slots, GL_FALSE, world[0].m);
        if (slots > 0 && normals >= 0) glUniformMatrix4fvARB(normals, slots, GL_FALSE, skin[0].m);
        if (group->m_indices.Count() > 0)
            glDrawElements(GL_TRIANGLES, group->m_indices.Count(), GL_UNSIGNED_INT, group->m_indices.Data());
    }
}
