// effect_md5anim.cpp - "md5anim": a passive resource holding an MD5
// animation from "data/<animationfile>", published under the empty value
// name. "shift" spreads a correction over the frames of the first
// position-animated joint (to cancel a walk's drift over one loop); "flags"
// with ONCE makes it hold its last frame instead of looping.
// Depends on: effect base, MD5 animation reader, file streams, log.
#include "timeline/effect.h"
#include "effects/effect_registry.h"
#include "effects/effect_texture.h"

#include "formats/md5skeleton.h"
#include "effects/published.h"

#include <vorn/base/log.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/filestream.h>

using NVorn::String;

namespace {

class CEffect_MD5Anim : public CEffect {
public:
    void Init(CContainer& node) override {
        CEffect::Init(node);
        node.GetString("animationfile", m_fileName, "");
        node.GetVec3("shift", m_shift, CVector3(0, 0, 0));
        node.GetString("flags", m_flags, "");
        if (!m_fileName.IsEmpty()) Load();
        CVector3 position(0, 0, 0);
        CVector4 orientation;
        if (!m_anim.GetLastFramePose(1, position, orientation)) position = CVector3(0, 0, 0);
        NVorn::LogF("Move Length: (%f %f %f)\n", position.x, position.y, position.z);
        Shift();
        if (m_flags.Contains("ONCE")) m_anim.m_playMode = CMD5Anim::ModeOnce;
        SetValue("", PublishedObject(&m_anim));
        MakePassive(*this);
    }

private:
    void Load() {
        String path = String::Formatted("data/%s", m_fileName.CStr());
        if (LoadMD5Anim(path, m_anim)) return;
        // The reader names the file when it rejects it; a missing file is ours to report.
        NVorn::CFileReader probe(path);
        if (!probe.IsOpen()) NVorn::LogF("[ANIMMODEL] Couldn't open '%s' (md5anim '%s')\n", path.CStr(), name.CStr());
    }

    // Frame f of F moves the first position-animated joint by (f / F) * shift.
    void Shift() {
        int frames = m_anim.GetFrameCount();
        for (int f = 0; f < frames; ++f) {
            NVorn::CDynamicArray<CVector3>& positions = m_anim.m_frames[f].positions;
            if (positions.Count() == 0) continue;
            positions[0] = positions[0] + m_shift * (static_cast<float>(f) / static_cast<float>(frames));
        }
    }

    String m_fileName;
    CVector3 m_shift;
    String m_flags;
    CMD5Anim m_anim;
};

} // namespace

NVorn::CRegistered* NewEffect_MD5Anim() { return VORN_NEW(CEffect_MD5Anim); }
