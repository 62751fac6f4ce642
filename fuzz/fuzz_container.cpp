// libFuzzer harness for the script parser and the readers: any bytes parse
// or raise a script error, and every reader on every node either answers or
// raises; nothing reads or writes out of bounds.
#include "container.h"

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
    Exercise(root, 0);
    NVorn::CDynamicArray<CScriptFinding> unread;
    root.CollectUnread(unread);
    return 0;
}
