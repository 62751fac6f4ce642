// libFuzzer harness for the script parser, the readers and the effect tree:
// any bytes parse or raise a script error, every reader on every node either
// answers or raises, and the groups built from the text run a few frames;
// nothing reads or writes out of bounds.
#include "script/container.h"
#include "timeline/demosystem.h"
#include "effects/effect_registry.h"

#include <vorn/base/log.h>
#include <vorn/func/stream.h>

#include <cstddef>
#include <cstdint>

namespace {

void Exercise(CContainer& node, int depth) {
    if (depth > 64) return;
    int i = 0;
    float f = 0;
    NVorn::String s;
    CVector2 v2;
    CVector3 v3;
    CVector4 v4;
    const char* keys[] = {"prio", "starttime", "name", "pos", "part"};
    for (const char* key : keys) {
        try { node.GetInt(key, i, 0); } catch (const NVorn::CError&) {}
        try { node.GetFloat(key, f, 0); } catch (const NVorn::CError&) {}
        node.GetString(key, s, "");
        node.GetVec2(key, v2, CVector2());
        node.GetVec3(key, v3, CVector3());
    }
    try { node.ReadVars("sf34", &s, &f, &v3, &v4); } catch (const NVorn::CError&) {}
    for (int k = 0; k < node.GetValueCount(); ++k) {
        try { node.GetValue(k).ToString(); } catch (const NVorn::CError&) {}
    }
    for (int k = 0; k < node.GetChildCount(); ++k) Exercise(*node.GetChild(k), depth + 1);
}

class CStepClock : public CShowClock {
public:
    void Start() override {}
    int GetTimeMs() override { return ms; }
    void SetTimeMs(int t) override { ms = t; }
    int ms = 0;
};

// Only the structuring effects: the others need a device.
void BuildAndRun(CContainer& root) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        RegisterEffectClass("chain");
        RegisterEffectClass("group");
    }
    CStepClock clock;
    CDemoSystem demo;
    demo.SetClock(&clock);
    try {
        demo.Build(root);
        for (int ms : {0, 999, 5000, 100000000}) {
            clock.ms = ms;
            demo.Update();
            demo.Render();
        }
        demo.LookupValue("a.localtime");
    } catch (const NVorn::CError&) {
    }
    demo.ReleaseEffects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NVorn::CMemoryReader reader(data, static_cast<int>(size));
    CContainer root;
    try {
        root.Parse(reader, "fuzz.txt");
    } catch (const CScriptError& e) {
        e.Describe();
        return 0;
    }
    BuildAndRun(root);
    Exercise(root, 0);
    NVorn::CDynamicArray<CScriptFinding> unread;
    root.CollectUnread(unread);
    return 0;
}
