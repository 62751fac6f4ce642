// test_effect_reference.cpp - the effect reference against the readers: every
// registered effect has an entry; each effect is built with an empty block
// and with a block holding every key of its entry, with a key listener on
// the container readers. A key read that the entry lacks, a reader of
// another type or default, an entry key no reader looks at, or a published
// value the entry does not list fails, naming the effect and the key.
// docs/EFFECTS.md must be what `vorntool effects -markdown` writes.
#include "effects/effect_reference.h"
#include "support/effect_probe.h"
#include "timeline/effect.h"

#include <vorn/base/memorymanager.h>
#include <vorn/func/classregistry.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The reader an author's type is read with.
bool ReaderFits(const std::string& type, const std::string& kind) {
    if (type == "int" || type == "float" || type == "vec2" || type == "vec3") return kind == type;
    if (type == "flag" || type == "block") return kind == "find";
    if (type == "line") return kind == "find" || kind == "line";
    return kind == "string"; // text, file, path, effect, colour
}

// The entry key matching a key as read (common keys first), or null.
const SEffectKey* EntryKey(const SEffectReference& entry, const std::string& key) {
    for (const SEffectKey* k = GetCommonEffectKeys(); k->key; ++k)
        if (EffectKeyMatches(k->key, key.c_str())) return k;
    for (const SEffectKey* k = entry.keys; k->key; ++k)
        if (EffectKeyMatches(k->key, key.c_str())) return k;
    return nullptr;
}

void ExpectKeysInEntry(const SEffectReference& entry, const SEffectProbe& probe, const char* how) {
    for (const SAskedKey& asked : probe.keys) {
        const SEffectKey* k = EntryKey(entry, asked.key);
        if (!k) {
            ADD_FAILURE() << entry.keyword << " reads '" << asked.key << "' (" << asked.kind << ", default '"
                          << asked.defaultText << "') with " << how << ", and its reference entry lacks it";
            continue;
        }
        EXPECT_TRUE(ReaderFits(k->type, asked.kind))
            << entry.keyword << "." << asked.key << ": the reference says " << k->type << ", the effect reads "
            << asked.kind;
        // Numbers and vectors have their defaults in the reader; a colour's
        // default is the fall-back colour, not the reader's empty name.
        bool numeric = asked.kind == "int" || asked.kind == "float" || asked.kind == "vec2" || asked.kind == "vec3";
        bool named = asked.kind == "string" && strcmp(k->type, "colour") != 0;
        if (numeric || named) {
            EXPECT_EQ(std::string(k->defaultValue), asked.defaultText)
                << entry.keyword << "." << asked.key << ": the reference's default differs from the reader's";
        }
    }
}

// Block contents for keys whose lines are free-form.
const std::map<std::string, std::string> kBlockLines = {
    {"palette.*", "gold (1 0.8 0.4 1)\n"},
    {"timedchain.part", "part nothing 0 1 2\n"},
    {"animmodel.layer#", "layer0 \"nothing\" 0 1\n"},
    {"bones.layer#", "layer0 \"nothing\" 0 1\n"},
    {"cracklepath.sceneobjects", "sceneobjects {\nnothing path\n}\n"},
    {"gitstext.textcolors", "textcolors {\ngold\n}\n"},
    {"gitstext.text", "text {\n\"hello\"\n}\n"},
    {"midicubes.colors", "colors {\n(1 0 0 1)\n}\n"},
    {"monitor.script", "script {\nline \"READY.\"\n}\n"},
};

// Keys read only once data is loaded (left out of the full block, with why).
const std::set<std::string> kNeedData = {
    "model.materials.*.color", "model.materials.*.texture", "model.materials.*.shader",
    "model.materials.*.blend", "model.materials.*.zwrite", // per mesh of a loaded object
};

std::string Sample(const char* type) {
    std::string t = type;
    if (t == "int") return "2";
    if (t == "float") return "0.5";
    if (t == "vec2") return "(1 2)";
    if (t == "vec3") return "(1 2 3)";
    if (t == "file") return "\"missing/file.dat\"";
    if (t == "path") return "nothing.value";
    if (t == "colour") return "gold";
    if (t == "flag") return "";
    return "nothing";
}

// Every key of the entry (not the common ones), sub-block keys nested.
std::string FullBlock(const SEffectReference& entry) {
    std::string top;
    std::map<std::string, std::map<std::string, std::string>> blocks; // block -> inner block -> lines
    std::set<std::string> blockKeys;
    for (const SEffectKey* k = entry.keys; k->key; ++k) {
        std::string key = k->key;
        std::string id = std::string(entry.keyword) + "." + key;
        if (kNeedData.count(id)) continue;
        auto lines = kBlockLines.find(id);
        if (lines != kBlockLines.end()) {
            top += lines->second;
            blockKeys.insert(key);
            continue;
        }
        size_t dot = key.find('.');
        if (dot == std::string::npos) {
            if (!strcmp(k->type, "block")) blocks[key];
            else top += key + " " + Sample(k->type) + "\n";
            continue;
        }
        std::string block = key.substr(0, dot), rest = key.substr(dot + 1);
        size_t dot2 = rest.find('.');
        if (dot2 == std::string::npos) {
            blocks[block][""] += rest + " " + Sample(k->type) + "\n";
        } else {
            // A key of every named inner block ("*") or of one.
            std::string inner = rest.substr(0, dot2), line = rest.substr(dot2 + 1) + " " + Sample(k->type) + "\n";
            if (inner == "*") blocks[block]["*"] += line;
            else blocks[block][inner] += line;
        }
    }
    for (auto& b : blocks) {
        if (blockKeys.count(b.first)) continue;
        top += b.first + " {\n" + b.second[""];
        for (auto& inner : b.second) {
            if (inner.first.empty() || inner.first == "*") continue;
            top += inner.first + " {\n" + inner.second + b.second["*"] + "}\n";
        }
        top += "}\n";
    }
    return top;
}

bool ValueListed(const SEffectReference& entry, const std::string& name) {
    for (const SEffectValue* v = GetCommonEffectValues(); v->name; ++v)
        if (EffectKeyMatches(v->name, name.c_str())) return true;
    for (const SEffectValue* v = entry.values; v->name; ++v)
        if (name.empty() ? !*v->name : EffectKeyMatches(v->name, name.c_str())) return true;
    return false;
}

TEST(EffectReference, EveryRegisteredEffectHasAnEntryAndNoOther) {
    ProbeEffect("group", ""); // registers the classes
    std::set<std::string> registered;
    for (NVorn::CClassEntry* c = NVorn::FirstClass(); c; c = c->next) {
        NVorn::CRegistered* object = NVorn::CreateObject(c);
        if (dynamic_cast<CEffect*>(object)) registered.insert(c->keyword);
        if (object) VORN_DELETE(object);
    }
    int count = 0;
    const SEffectReference* all = GetEffectReferences(&count);
    std::set<std::string> listed;
    for (int i = 0; i < count; ++i) {
        listed.insert(all[i].keyword);
        EXPECT_TRUE(registered.count(all[i].keyword)) << "the reference lists '" << all[i].keyword << "', no effect has it";
        if (i > 0) {
            EXPECT_LT(strcmp(all[i - 1].keyword, all[i].keyword), 0) << "entries in keyword order";
        }
    }
    for (const std::string& k : registered) EXPECT_TRUE(listed.count(k)) << "no reference entry for '" << k << "'";
    EXPECT_EQ(count, 35);
}

TEST(EffectReference, AnEmptyBlockReadsOnlyListedKeysWithTheirDefaults) {
    int count = 0;
    const SEffectReference* all = GetEffectReferences(&count);
    for (int i = 0; i < count; ++i) {
        SEffectProbe probe = ProbeEffect(all[i].keyword, "");
        ASSERT_TRUE(probe.built) << all[i].keyword << ": " << probe.error;
        ExpectKeysInEntry(all[i], probe, "an empty block");
        for (const std::string& name : probe.published)
            EXPECT_TRUE(ValueListed(all[i], name)) << all[i].keyword << " publishes '" << name << "', unlisted";
    }
}

TEST(EffectReference, EveryListedKeyIsReadAndNothingElse) {
    int count = 0;
    const SEffectReference* all = GetEffectReferences(&count);
    for (int i = 0; i < count; ++i) {
        std::string block = FullBlock(all[i]);
        SEffectProbe probe = ProbeEffect(all[i].keyword, block);
        ASSERT_TRUE(probe.built) << all[i].keyword << ": " << probe.error << "\n" << block;
        ExpectKeysInEntry(all[i], probe, "every listed key");
        for (const std::string& line : probe.unread)
            ADD_FAILURE() << all[i].keyword << ": the reference lists '" << line << "' but no reader looks at it\n"
                          << block;
        for (const std::string& name : probe.published)
            EXPECT_TRUE(ValueListed(all[i], name)) << all[i].keyword << " publishes '" << name << "', unlisted";
    }
}

TEST(EffectReference, KeyPatterns) {
    struct Case {
        const char* pattern;
        const char* key;
        bool match;
    };
    const Case cases[] = {
        {"layer#", "layer0", true},          {"layer#", "layer12", true},        {"layer#", "layer", false},
        {"layer#", "layerx", false},         {"materials.*.blend", "materials.body.blend", true},
        {"materials.*.blend", "materials..blend", false}, {"materials.*.blend", "materials.a.b.blend", false},
        {"*", "gold", true},                 {"*.pos", "camera.pos", true},      {"factor", "factors", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EffectKeyMatches(c.pattern, c.key), c.match) << c.pattern << " / " << c.key;
}

TEST(EffectReference, TheCommittedDocumentIsTheGeneratedOne) {
    std::string path = std::string(TEST_SOURCE_DIR) + "/docs/EFFECTS.md";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path << " is missing: write it with vorntool effects -markdown > docs/EFFECTS.md";
    std::stringstream committed;
    committed << in.rdbuf();
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    PrintEffectReferenceMarkdown(out);
    fclose(out);
    std::string generated(buffer, size);
    free(buffer);
    EXPECT_TRUE(committed.str() == generated)
        << "docs/EFFECTS.md is out of date: run build/tools/vorntool/vorntool effects -markdown > docs/EFFECTS.md";
}

} // namespace
