// lws_writer.cpp - writes scene items as LightWave scene text: one section
// per item ("AddNullObject", "AddCamera", "Plugin ... LW_MasterChannel"),
// each channel an envelope block of keys and behaviours.
#include "lws_writer.h"

#include <cstdio>
#include <stdexcept>

namespace NShowGen {

namespace {

// %.6g keeps six significant digits and drops trailing zeros: 0.5f gives "0.5", and 1234567 gives
// "1.23457e+06".
std::string Number(float v) {
    char text[32];
    snprintf(text, sizeof text, "%.6g", double(v));
    return text;
}

// "{ Envelope" up to and including the closing "}".
std::string Envelope(const CChannel& channel) {
    // The key count goes on its own line, then one line per key: the value before the time, then
    // the shape code and six zeros.
    std::string out = "{ Envelope\n  " + std::to_string(channel.keys.size()) + "\n";
    for (const CKey& k : channel.keys)
        out += "  Key " + Number(k.value) + " " + Number(k.time) + " " + std::to_string(k.shape) + " 0 0 0 0 0 0\n";
    // The pre and post behaviours decide the value before the first key and after the last.
    out += "  Behaviors " + std::to_string(channel.pre) + " " + std::to_string(channel.post) + "\n}\n";
    return out;
}

// The z channel negated, for the file's left-handed space.
CChannel FileZ(CChannel channel) {
    // Takes the channel by value, so the caller's item keeps its z in the player's space.
    for (CKey& k : channel.keys) k.value = -k.value;
    return channel;
}

std::string Motion(const CSceneItem& item, const char* kind, size_t count) {
    // The channel count must match exactly (nine for objects, six for cameras); a mismatch throws
    // instead of writing a short motion block.
    if (item.channels.size() != count) throw std::runtime_error("scene item " + item.name + " has the wrong channel count");
    std::string out = std::string(kind) + "\nNumChannels " + std::to_string(count) + "\n";
    for (size_t c = 0; c < count; ++c)
        out += "Channel " + std::to_string(c) + "\n" + Envelope(c == 2 ? FileZ(item.channels[c]) : item.channels[c]);
    return out;
}

} // namespace

// count intervals give count + 1 keys including both ends: t0 = 0, t1 = 2, count = 4 gives keys at
// 0, 0.5, 1, 1.5 and 2.
CChannel CChannel::Sampled(float t0, float t1, int count, const std::function<float(float)>& f, int shape) {
    CChannel channel;
    for (int i = 0; i <= count; ++i) {
        float t = t0 + (t1 - t0) * i / count;
        channel.keys.push_back({t, f(t), shape});
    }
    return channel;
}

CSceneItem PathNull(const std::string& name, float t0, float t1, int keys, const std::function<CVec3(float)>& path,
                    int shape) {
    CSceneItem item;
    item.kind = CSceneItem::kNull;
    item.name = name;
    // The lambdas hold path by reference and are only called inside Sampled, before PathNull
    // returns; each axis samples the path on its own, so path runs three times per key time.
    item.channels.push_back(CChannel::Sampled(t0, t1, keys, [&](float t) { return path(t).x; }, shape));
    item.channels.push_back(CChannel::Sampled(t0, t1, keys, [&](float t) { return path(t).y; }, shape));
    item.channels.push_back(CChannel::Sampled(t0, t1, keys, [&](float t) { return path(t).z; }, shape));
    // Rotation channels are fixed at 0 and scale channels at 1, each a single key that the
    // constant behaviours hold before and after.
    for (int c = 0; c < 3; ++c) item.channels.push_back(CChannel::Constant(0));
    for (int c = 0; c < 3; ++c) item.channels.push_back(CChannel::Constant(1));
    return item;
}

CSceneItem TargetCamera(const std::string& name, float t0, float t1, int keys, const std::function<CVec3(float)>& path,
                        int target) {
    CSceneItem item = PathNull(name, t0, t1, keys, path);
    item.kind = CSceneItem::kCamera;
    // Dropping the three scale channels leaves the six that a camera motion block needs.
    item.channels.resize(6);
    item.target = target;
    return item;
}

CSceneItem Master(const std::string& name, CChannel channel) {
    CSceneItem item;
    item.kind = CSceneItem::kMaster;
    item.name = name;
    item.channels.push_back(std::move(channel));
    return item;
}

std::string EncodeScene(const std::vector<CSceneItem>& items) {
    int nulls = 0;
    // Counts every null in the whole list, so a camera may target a null listed after it.
    for (const CSceneItem& item : items) nulls += item.kind == CSceneItem::kNull;
    // Fixed header: frames 1 to 2700 at 30 per second, which is 90 seconds.
    std::string out = "LWSC\n3\n\nFirstFrame 1\nLastFrame 2700\nFrameStep 1\nFramesPerSecond 30\n\n";
    for (const CSceneItem& item : items) {
        switch (item.kind) {
        case CSceneItem::kNull:
            out += "AddNullObject " + item.name + "\n" + Motion(item, "ObjectMotion", 9) + "\n";
            break;
        case CSceneItem::kCamera: {
            out += "AddCamera 30000000\nCameraName " + item.name + "\nShowCamera 1 2\n" + Motion(item, "CameraMotion", 6);
            if (item.target >= 0) {
                // The target must be below the number of nulls counted over the whole list.
                if (item.target >= nulls) throw std::runtime_error("camera " + item.name + " looks at a missing null");
                char id[16];
                // The object item ID is written as eight hex digits with 1 on top: target 2 gives
                // 10000002.
                snprintf(id, sizeof id, "%08X", 0x10000000u | unsigned(item.target));
                out += std::string("HController 1\nPController 1\nTargetItem ") + id + "\n";
            }
            out += "\n";
            break;
        }
        case CSceneItem::kMaster:
            // A master channel carries exactly one envelope, and its name is written quoted inside
            // the MasterChannel block.
            if (item.channels.size() != 1) throw std::runtime_error("master channel " + item.name + " needs one channel");
            out += "Plugin MasterHandler 1 LW_MasterChannel\n{ MasterChannel\n  Meta\n  \"" + item.name +
                   "\" 0\n  Envelope\n" + Envelope(item.channels[0]) + "}\n\n";
            break;
        }
    }
    return out;
}

} // namespace NShowGen
