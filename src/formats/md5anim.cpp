// md5anim.cpp - reading MD5 animations from their parsed container tree.
//
// Counts, the hierarchy block and frame indices are checked against each
// other before anything is indexed: a file whose parts do not match is
// refused (one log line) instead of being read out of range.
#include "formats/md5mesh.h"
#include "formats/md5skeleton.h"

#include "script/container.h"

#include <vorn/base/error.h>
#include <vorn/base/log.h>
#include <vorn/base/problem.h>
#include <vorn/base/memorymanager.h>
#include <vorn/func/filestream.h>

#include <cmath>

using NVorn::ELogLevel;
using NVorn::ESeverity;
using NVorn::LogAt;
using NVorn::LogF;
using NVorn::LogFAt;
using NVorn::LogProblem;

namespace {

int IntValue(const CVariant& v) {
    if (v.GetKind() == CVariant::kInt) return v.ToInt();
    if (v.GetKind() == CVariant::kFloat) {
        float f = v.ToFloat();
        if (!(f > -2147483648.0f)) return f != f ? 0 : -2147483647 - 1;
        if (f >= 2147483647.0f) return 2147483647;
        return static_cast<int>(f);
    }
    NVorn::Raise("Variant type error");
}

float FloatValue(const CVariant& v) {
    if (v.GetKind() == CVariant::kInt || v.GetKind() == CVariant::kFloat) return v.ToFloat();
    NVorn::Raise("Variant type error");
}

CVector4 CompleteQuaternion(const CVector3& v) {
    float r = 1.0f - v.x * v.x - v.y * v.y - v.z * v.z;
    return QuatNormalize(CVector4(v.x, v.y, v.z, r < 0.0f ? 0.0f : -std::sqrt(r)));
}

// Value 1 of a top-level key as an int; false when the key or its value is
// missing.
bool RequiredInt(CContainer& root, const char* key, int& out) {
    CContainer* n = root.Find(key);
    if (!n || n->GetValueCount() < 2) return false;
    out = IntValue(n->GetValue(1));
    return true;
}

// Frames times animated slots held in memory at most (a 1 GiB animation).
const long long kMaxFrameValues = 64ll * 1024 * 1024;

enum EReadResult { ReadOk, ReadSilentFailure, ReadFailure, ReadWithWarning };

// The reading itself; *reason names a failure or warning for the log. A
// missing key and a short base frame fail silently.
EReadResult Read(CContainer& root, CMD5Anim& anim, const char** reason) {
#define FAIL(text) return (*reason = (text), ReadFailure)
    int numFrames = 0, numJoints = 0, frameRate = 0;
    if (!RequiredInt(root, "numFrames", numFrames) || !RequiredInt(root, "numJoints", numJoints) ||
        !RequiredInt(root, "frameRate", frameRate))
        return ReadSilentFailure;
    CContainer* hierarchy = root.Find("hierarchy");
    if (!hierarchy) return ReadSilentFailure;
    anim.m_animatedComponents = 0;
    RequiredInt(root, "numAnimatedComponents", anim.m_animatedComponents);
    if (numJoints < 0 || numJoints > kMaxMD5Joints) FAIL("numJoints out of range");
    if (numFrames < 0 || numFrames > root.GetChildCount()) FAIL("numFrames does not match the file");
    if (frameRate <= 0) FAIL("frameRate must be positive");
    if (hierarchy->GetChildCount() < numJoints) FAIL("hierarchy holds fewer lines than numJoints");

    anim.m_playMode = CMD5Anim::ModeLoop;
    anim.m_frameRate = frameRate;
    anim.m_duration = static_cast<float>(numFrames) / static_cast<float>(frameRate);

    NVorn::CDynamicArray<int> flags;
    flags.SetCount(numJoints, 0);
    anim.m_jointNames.SetCount(numJoints);
    anim.m_positionSlots.SetCount(numJoints, -1);
    anim.m_orientationSlots.SetCount(numJoints, -1);
    int positions = 0, orientations = 0;
    for (int i = 0; i < numJoints; ++i) {
        CContainer* line = hierarchy->GetChild(i);
        if (line->GetValueCount() < 3) FAIL("hierarchy line without flags");
        anim.m_jointNames[i] = line->GetValue(0).GetKind() == CVariant::kString ? line->GetValue(0).GetText() : line->GetValue(0).ToString();
        IntValue(line->GetValue(1));
        flags[i] = IntValue(line->GetValue(2));
        if (flags[i] & 7) anim.m_positionSlots[i] = static_cast<int16_t>(positions++);
        if (flags[i] & 56) anim.m_orientationSlots[i] = static_cast<int16_t>(orientations++);
    }
    if (static_cast<long long>(numFrames) * (positions + orientations) > kMaxFrameValues) FAIL("animation too large");

    CContainer* base = root.Find("baseframe");
    if (!base || base->GetChildCount() < numJoints) return ReadSilentFailure;
    anim.m_basePositions.SetCount(numJoints);
    anim.m_baseOrientations.SetCount(numJoints);
    for (int i = 0; i < numJoints; ++i) {
        CContainer* line = base->GetChild(i);
        anim.m_basePositions[i] = line->GetValue(0).ToVector3();
        anim.m_baseOrientations[i] = CompleteQuaternion(line->GetValue(1).ToVector3());
    }

    // Every frame starts as the base pose: a joint line a frame lacks keeps it.
    anim.m_frames.SetCount(numFrames);
    for (CMD5Anim::CFrame& f : anim.m_frames) {
        f.positions.SetCount(positions);
        f.orientations.SetCount(orientations);
        for (int j = 0; j < numJoints; ++j) {
            if (anim.m_positionSlots[j] >= 0) f.positions[anim.m_positionSlots[j]] = anim.m_basePositions[j];
            if (anim.m_orientationSlots[j] >= 0) f.orientations[anim.m_orientationSlots[j]] = anim.m_baseOrientations[j];
        }
    }

    if (anim.m_animatedComponents < 1) {
        for (int j = 0; j < numJoints; ++j) anim.m_positionSlots[j] = anim.m_orientationSlots[j] = -1;
        return ReadOk;
    }
    const char* problem = nullptr;
    for (int c = 0; c < root.GetChildCount(); ++c) {
        CContainer* node = root.GetChild(c);
        if (node->GetValueCount() < 1 || node->GetValue(0).GetKind() != CVariant::kString || node->GetValue(0).GetText() != "frame")
            continue;
        int index = node->GetValueCount() >= 2 ? IntValue(node->GetValue(1)) : -1;
        if (index < 0 || index >= numFrames) {
            problem = "frame index out of range; frame skipped";
            continue;
        }
        CMD5Anim::CFrame& frame = anim.m_frames[index];
        int lineIndex = 0;
        for (int j = 0; j < numJoints; ++j) {
            int f = flags[j] & 63;
            if (!f) continue;
            CContainer* line = node->GetChild(lineIndex++);
            if (!line) {
                problem = "frame holds fewer lines than animated joints";
                break;
            }
            int v = 0;
            auto next = [&](float fallback) {
                return v < line->GetValueCount() ? FloatValue(line->GetValue(v++)) : fallback;
            };
            CVector3 p = anim.m_basePositions[j];
            CVector4 bq = anim.m_baseOrientations[j];
            CVector3 q(bq.x, bq.y, bq.z);
            if (f & 1) p.x = next(p.x);
            if (f & 2) p.y = next(p.y);
            if (f & 4) p.z = next(p.z);
            if (f & 8) q.x = next(q.x);
            if (f & 16) q.y = next(q.y);
            if (f & 32) q.z = next(q.z);
            if (anim.m_positionSlots[j] >= 0) frame.positions[anim.m_positionSlots[j]] = p;
            if (anim.m_orientationSlots[j] >= 0) frame.orientations[anim.m_orientationSlots[j]] = CompleteQuaternion(q);
        }
    }
    // Mismatched frames were skipped or completed from the base pose: the
    // animation stays usable, the file is named once in the log.
    *reason = problem;
    return problem ? ReadWithWarning : ReadOk;
#undef FAIL
}

} // namespace

void CMD5Anim::Clear() {
    m_basePositions.Clear();
    m_baseOrientations.Clear();
    m_frames.Clear();
    m_jointNames.Clear();
    m_positionSlots.Clear();
    m_orientationSlots.Clear();
    m_frameRate = 0;
    m_duration = 0;
    m_playMode = ModeLoop;
    m_animatedComponents = 0;
}

// Reads the tree and logs failures and warnings with the file name.
static bool ReadNamed(CContainer& root, CMD5Anim& anim, const char* name) {
    anim.Clear();
    const char* reason = "";
    EReadResult r = Read(root, anim, &reason);
    if (r == ReadFailure || r == ReadWithWarning) LogProblem(r == ReadFailure ? ESeverity::Error : ESeverity::Warning, name ? name : "", 0, 0, "[ANIMMODEL] '%s': %s\n", name ? name : "", reason);
    if (r == ReadOk || r == ReadWithWarning) return true;
    anim.Clear();
    return false;
}

bool ReadMD5Anim(CContainer& root, CMD5Anim& anim) { return ReadNamed(root, anim, nullptr); }

// Parses the text with the container tokenizer and reads it; errors end the load.
bool ParseMD5Anim(const unsigned char* data, int size, const char* name, CMD5Anim& anim) {
    anim.Clear();
    try {
        NVorn::CMemoryReader reader(data, size);
        CContainer root;
        root.Parse(reader, name);
        return ReadNamed(root, anim, name);
    } catch (const NVorn::CError& e) {
        LogProblem(NVorn::ESeverity::Error, name ? name : "", 0, 0, "[ANIMMODEL] '%s': %s\n", name ? name : "", e.Text());
        anim.Clear();
        return false;
    }
}

// Reads the whole file, then parses it.
bool LoadMD5Anim(const char* path, CMD5Anim& anim) {
    anim.Clear();
    int size = 0;
    uint8_t* data = NVorn::ReadWholeFile(path, &size);
    if (!data) return false;
    bool ok = IsMD5Text(data, size, path, "animation") && ParseMD5Anim(data, size, path, anim);
    VORN_FREE(data);
    if (ok && anim.m_frames.Count() == 0) {
        NVorn::ReportProblem(NVorn::ESeverity::Error, path, 0, 0, "not an MD5 animation: it holds no frames");
        anim.Clear();
        ok = false;
    }
    return ok;
}
