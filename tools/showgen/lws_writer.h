// lws_writer.h - LightWave scene files (text, per-channel envelopes): null
// objects, cameras and master channels with their motion, for the player's
// scene effect. Items are described in the player's own space (y up, the
// camera looking down -z); the writer negates z for the file, as the
// reader negates it back.
#pragma once

#include "lwo_writer.h"

#include <functional>
#include <string>
#include <vector>

namespace NShowGen {

// Key shapes and behaviours as the envelope format numbers them.
enum EKeyShape { kTcb = 0, kLinear = 3, kStepped = 4 };
enum EBehaviour { kReset = 0, kConstant = 1, kRepeat = 2 };

struct CKey {
    float time;
    float value;
    int shape = kTcb;
};

struct CChannel {
    std::vector<CKey> keys;
    int pre = kConstant, post = kConstant;

    static CChannel Constant(float value) { return CChannel{{{0, value, kLinear}}}; }
    // Keys from a function sampled at count + 1 evenly spaced times from t0 to t1.
    static CChannel Sampled(float t0, float t1, int count, const std::function<float(float)>& f, int shape = kTcb);
};

struct CSceneItem {
    enum EKind { kNull, kCamera, kMaster } kind = kNull;
    std::string name;
    // Objects: x, y, z, heading, pitch, bank, scale x, y, z; cameras the
    // first six; masters only the first. Positions in the player's space.
    std::vector<CChannel> channels;
    int target = -1; // cameras: look at this object (index among the nulls)
};

// A null object whose position follows a function of time (sampled), with
// fixed rotation and unit scale.
CSceneItem PathNull(const std::string& name, float t0, float t1, int keys, const std::function<CVec3(float)>& path,
                    int shape = kTcb);
// A camera moving along a path and looking at a null.
CSceneItem TargetCamera(const std::string& name, float t0, float t1, int keys, const std::function<CVec3(float)>& path,
                        int target);
CSceneItem Master(const std::string& name, CChannel channel);

// The whole file. Throws std::runtime_error for a camera target that is not
// a null of the scene.
std::string EncodeScene(const std::vector<CSceneItem>& items);

} // namespace NShowGen
