// effect_probe.cpp - building one effect with a key listener.
#include "support/effect_probe.h"

#include "effects/effect_registry.h"
#include "timeline/demosystem.h"

#include <vorn/base/error.h>
#include <vorn/func/imageformat.h>
#include <vorn/func/stream.h>

namespace {

// Turns each key the effect's readers ask for into a name relative to the effect's block, and
// keeps only the first asking.
class CRecorder : public CKeyListener {
public:
    explicit CRecorder(std::vector<SAskedKey>& keys) : m_keys(keys) {}
    const CContainer* effectNode = nullptr;

    void OnKeyAsked(const CContainer& node, const char* key, const char* kind, const char* defaultText) override {
        // Unset while the text is parsed, so nothing is recorded until the effect block is known.
        if (!effectNode) return;
        std::string name;
        // The block's own keys keep their name, a child's become "child.key" and a grandchild's
        // "parent.child.key"; deeper or outside nodes are ignored.
        if (&node == effectNode) name = key;
        else if (node.GetParent() == effectNode) name = std::string(node.GetKeyword().CStr()) + "." + key;
        else if (node.GetParent() && node.GetParent()->GetParent() == effectNode)
            name = std::string(node.GetParent()->GetKeyword().CStr()) + "." + node.GetKeyword().CStr() + "." + key;
        else return;
        // The typed readers tell before their Find; a later "find" or "line"
        // of the same key adds nothing.
        for (SAskedKey& k : m_keys) {
            if (k.key == name) return;
        }
        m_keys.push_back(SAskedKey{name, kind, defaultText ? defaultText : ""});
    }

private:
    std::vector<SAskedKey>& m_keys;
};

} // namespace

SEffectProbe ProbeEffect(const std::string& keyword, const std::string& block) {
    // Registration happens once per process, on the first probe.
    static bool registered = false;
    if (!registered) {
        NVorn::RegisterImageFormats();
        RegisterEffectClasses();
        registered = true;
    }
    SEffectProbe probe;
    std::string text = keyword + " {\n" + block + "}\n";
    CContainer root;
    CDemoSystem demo;
    CRecorder recorder(probe.keys);
    CEffect* effect = nullptr;
    try {
        NVorn::CMemoryReader reader(text.data(), static_cast<int>(text.size()));
        root.Parse(reader, "probe.txt");
        // The parsed text holds the single effect block as its first child.
        recorder.effectNode = root.GetChild(0);
        SetKeyListener(&recorder);
        // Created alone (a group would skip an empty block).
        effect = demo.CreateEffect(keyword.c_str(), *root.GetChild(0));
    } catch (const NVorn::CError& e) {
        probe.error = e.Text();
    }
    // Also cleared after a thrown script error, so no listener is left pointing at the recorder on
    // the stack.
    SetKeyListener(nullptr);
    probe.built = effect != nullptr;
    // A null result without a thrown error means the keyword matched no class.
    if (!effect && probe.error.empty()) probe.error = "no effect class has the keyword";
    NVorn::CDynamicArray<CScriptFinding> unread;
    root.CollectUnread(unread);
    for (int i = 0; i < unread.Count(); ++i) probe.unread.push_back(unread[i].text.CStr());
    if (effect) {
        for (int i = 0; i < effect->values.Count(); ++i) probe.published.push_back(effect->values[i].name.CStr());
    }
    // The names were already copied to strings above, so releasing the effects here leaves the
    // probe intact.
    demo.ReleaseEffects();
    return probe;
}
