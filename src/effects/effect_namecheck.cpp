// effect_namecheck.cpp - the tables of keys that name things, and the check
// of a built show against them.
#include "effects/effect_namecheck.h"

#include "script/container.h"
#include "timeline/demosystem.h"

#include <vorn/base/problem.h>
#include <vorn/func/classregistry.h>
#include <vorn/func/closename.h>

#include <cstring>

using NVorn::String;

namespace {

// Tells CheckKey which check to run on a rule's second value: the three path kinds go to
// CheckPath, kResource to CheckResource, kColour to CheckColour, the two vector kinds to
// CheckVector and kNumber to CheckNumber.
enum ERefKind {
    kNumberPath, // a full value path to an int or float
    kMatrixPath, // a full value path to a matrix
    kSuffixPath, // an effect name; the effect's value named by the suffix is read
    kResource,   // an effect created before the user (a texture, a model ...)
    kColour,     // a palette entry's name
    // kVec2 and kVec3 accept only a value of exactly CVariant::kVector2 or kVector3; any other
    // kind, scalars included, is reported.
    kVec2,
    kVec3,
    kNumber      // a number within [low, high]
};

// One row of kRules. CheckKey matches keyword against the owning effect's keyword and key against
// the line's first value, and it applies only the first matching row.
struct SKeyRule {
    const char* keyword; // effect keyword; its sub-blocks (emitters, materials) included
    const char* key;
    ERefKind kind;
    // The suffix is appended to the given text, so a camera's "cam" becomes "cam.transform".
    // CheckPath also chooses the wanted kind from this text.
    const char* suffix; // kSuffixPath: the value read, with its dot
    // Inclusive bounds, compared as floats after ToFloat. Rows of other kinds carry zeros that
    // CheckNumber never sees.
    float low, high;    // kNumber
};

// Every key that names another effect's value, a resource or a palette
// colour, and the keys whose shape or range the effects rely on. Resources
// whose effect says itself that they are missing (an object's model, the
// midicubes' midisync, the gitstext's texture) are left to that effect.
const SKeyRule kRules[] = {
    {"picture", "alphacontrol", kNumberPath, nullptr, 0, 0},
    {"picture", "texture", kResource, nullptr, 0, 0},
    {"picture", "color", kColour, nullptr, 0, 0},
    {"picture", "start", kVec2, nullptr, 0, 0},
    {"picture", "size", kVec2, nullptr, 0, 0},
    {"bloom", "factorfrom", kNumberPath, nullptr, 0, 0},
    {"bloom", "factormodifyer", kNumberPath, nullptr, 0, 0},
    {"bloom", "factor", kNumber, nullptr, 0, 1000},
    {"object", "lightintensity", kNumberPath, nullptr, 0, 0},
    {"object", "transform", kMatrixPath, nullptr, 0, 0},
    {"object", "light", kSuffixPath, ".lightpos", 0, 0},
    {"camera", "transform", kSuffixPath, ".transform", 0, 0},
    {"camera", "fov", kNumber, nullptr, 1, 179},
    {"camera", "nearplane", kNumber, nullptr, 1e-6f, 1e9f},
    {"metaballs", "camera", kSuffixPath, ".fov", 0, 0},
    {"metaballs", "transform0", kMatrixPath, nullptr, 0, 0},
    {"metaballs", "transform1", kMatrixPath, nullptr, 0, 0},
    {"metaballs", "transform2", kMatrixPath, nullptr, 0, 0},
    {"particles", "transform", kMatrixPath, nullptr, 0, 0},
    {"particles", "extratransform", kMatrixPath, nullptr, 0, 0},
    {"particles", "positionmodifier", kMatrixPath, nullptr, 0, 0},
    {"particles", "texture", kResource, nullptr, 0, 0},
    {"particles", "color", kColour, nullptr, 0, 0},
    {"particles", "position", kVec3, nullptr, 0, 0},
    {"particles", "posmodifier", kVec3, nullptr, 0, 0},
    {"particles", "basevelocity", kVec3, nullptr, 0, 0},
    {"particles", "velmodifier", kVec3, nullptr, 0, 0},
    {"particles", "maxparticles", kNumber, nullptr, 1, 1e9f},
    {"particles", "particlespersec", kNumber, nullptr, 0, 1e9f},
    {"linemesh", "transform", kMatrixPath, nullptr, 0, 0},
    {"linemesh", "color", kColour, nullptr, 0, 0},
    {"nullobj", "transform", kMatrixPath, nullptr, 0, 0},
    {"light", "transform", kMatrixPath, nullptr, 0, 0},
    {"beam", "transform", kMatrixPath, nullptr, 0, 0},
    {"beam", "color", kColour, nullptr, 0, 0},
    {"bones", "transform", kMatrixPath, nullptr, 0, 0},
    {"generatedcubemap", "transform", kMatrixPath, nullptr, 0, 0},
    {"gitstext", "position", kMatrixPath, nullptr, 0, 0},
    {"gitstext", "color", kColour, nullptr, 0, 0},
    {"cracklepath", "texture", kResource, nullptr, 0, 0},
    {"cracklepath", "color", kColour, nullptr, 0, 0},
    {"clear", "color", kColour, nullptr, 0, 0},
    {"destructoroad", "colorfixcube", kColour, nullptr, 0, 0},
    {"destructoroad", "colordyncube", kColour, nullptr, 0, 0},
    {"destructoroad", "colorline", kColour, nullptr, 0, 0},
    {"monitor", "noisecolor", kColour, nullptr, 0, 0},
    {"monitor", "textcolor", kColour, nullptr, 0, 0},
    {"monitor", "timeperletter", kNumber, nullptr, 0, 60},
};

// PublishedKind and OfferPaths look rows up by exact keyword and name. An empty name stands for
// the effect itself, so a path with no dot, such as "bones1", matches the "" row of its keyword.
struct SPublished {
    const char* keyword;
    const char* name;
    // A -1 passes CheckPath's fit test whatever kind the key wants.
    int kind; // CVariant kind; -1 any
};

// What effects publish only while they run (what they publish at load sits
// in their value table already). Every effect but the four below also
// publishes "localtime" and "amount".
const SPublished kPublished[] = {
    {"camera", "nearplane", CVariant::kFloat},   {"camera", "farplane", CVariant::kFloat},
    {"camera", "fov", CVariant::kFloat},         {"camera", "transform", CVariant::kMatrix},
    {"camera", "pos", CVariant::kVector3},       {"light", "lightpos", CVariant::kVector3},
    {"midisync", "", CVariant::kPointer},        {"midisync", "float", CVariant::kFloat},
    {"midisync", "note", CVariant::kInt},        {"bones", "", CVariant::kPointer},
    {"bones", "skelinst", CVariant::kPointer},   {"bones", "bonestrans", CVariant::kMatrix},
    {"bones", "velocity", -1},                   {"shadermesh", "", CVariant::kPointer},
    {"shadermesh", "skelinst", CVariant::kPointer}, {"shadermesh", "bonestrans", CVariant::kMatrix},
    {"shadermesh", "velocity", -1},              {"md5mesh", "md5mesh", CVariant::kPointer},
    {"md5mesh", "skeleton", CVariant::kPointer}, {"monitor", "", CVariant::kPointer},
    {"animmodel", "", CVariant::kPointer},       {"generatedcubemap", "", CVariant::kPointer},
};

// strcmp returns nonzero on a mismatch, so the chain is true unless keyword equals one of the
// four. For example, "camera" gives 0 and makes the whole expression false.
bool PublishesBaseValues(const char* keyword) {
    return strcmp(keyword, "camera") && strcmp(keyword, "light") && strcmp(keyword, "nullobj") &&
           strcmp(keyword, "metaballs");
}

// Indexes kNames by the kind value directly, so the table's order has to follow CVariant's kinds
// from 0 through kPointer. Anything below zero or above kPointer gives "a value".
const char* KindName(int kind) {
    static const char* const kNames[] = {"nothing", "an integer", "a float",  "a 2-vector", "a 3-vector",
                                         "a 4-vector", "a matrix", "a string", "a pointer"};
    return kind >= 0 && kind <= CVariant::kPointer ? kNames[kind] : "a value";
}

// Walks the parsed tree once and counts every report in m_findings. It only reads the effects and
// palette the demo system already built, so it has to run after the build from the same tree.
class CNameCheck {
public:
    // Holds a reference, so demo must outlive the check.
    CNameCheck(CDemoSystem& demo) : m_demo(demo) {}

    // Recursive descent. A child with sub-lines that matches a built effect becomes the owner of
    // its own subtree. Every other child is checked as a key line of the current owner, and its
    // sub-lines, if any, stay with that owner. Lines reached with a null owner are walked but not
    // checked.
    void Walk(CContainer& node, CEffect* owner, const char* ownerKeyword) {
        for (int i = 0; i < node.GetChildCount(); ++i) {
            CContainer* child = node.GetChild(i);
            // Only a child with sub-lines is looked up as an effect; a line without sub-lines is
            // always handled as a key.
            CEffect* effect = child->GetChildCount() > 0 ? EffectAt(*child) : nullptr;
            if (effect) {
                Walk(*child, effect, effect->GetKeyword());
                // The effect's own line is not checked as a key of the outer owner.
                continue;
            }
            if (owner) CheckKey(*child, *owner, ownerKeyword);
            // Sub-blocks that are no effects (emitters, materials) belong to
            // their effect.
            if (child->GetChildCount() > 0) Walk(*child, owner, ownerKeyword);
        }
    }

    // Counts every Report call so far, warnings included.
    int GetFindings() const { return m_findings; }

private:
    // Linear search that matches the node's line and file against where each effect was declared.
    // It returns the first match, or null when the block built no effect.
    CEffect* EffectAt(const CContainer& node) const {
        const NVorn::CDynamicArray<CEffect*>& effects = m_demo.GetEffects();
        for (int i = 0; i < effects.Count(); ++i) {
            CEffect* e = effects[i];
            if (e->sourceLine == node.GetLine() && e->sourceFile == node.GetFile()) return e;
        }
        return nullptr;
    }

    // The position in the demo system's effect list serves as creation order for CheckResource and
    // CheckColour; the result is -1 when e is not in the list.
    int IndexOf(const CEffect* e) const {
        const NVorn::CDynamicArray<CEffect*>& effects = m_demo.GetEffects();
        for (int i = 0; i < effects.Count(); ++i) {
            if (effects[i] == e) return i;
        }
        return -1;
    }

    // FindEffect gives an index or a negative value; the negative case becomes null.
    CEffect* Named(const String& name) const {
        int i = m_demo.FindEffect(name);
        return i < 0 ? nullptr : m_demo.GetEffects()[i];
    }

    // The kind effect publishes under valueName; -2 when it publishes no
    // such value, -1 when its kind is not known before it runs.
    int PublishedKind(CEffect& e, const char* valueName) const {
        // Values set at load win. A slot of kind kNone counts as not published, so the search
        // falls through to the run-time tables.
        for (int i = 0; i < e.values.Count(); ++i) {
            if (e.values[i].name == valueName && e.values[i].value.GetKind() != CVariant::kNone)
                return e.values[i].value.GetKind();
        }
        // Next come the base floats localtime and amount (skipped for the four excluded keywords),
        // then kPublished; the first hit decides.
        const char* keyword = e.GetKeyword();
        if (PublishesBaseValues(keyword) && (!strcmp(valueName, "localtime") || !strcmp(valueName, "amount")))
            return CVariant::kFloat;
        for (const SPublished& p : kPublished) {
            if (!strcmp(p.keyword, keyword) && !strcmp(p.name, valueName)) return p.kind;
        }
        return -2;
    }

    // Every "effect.value" the show offers, for suggestions; with a suffix,
    // the effect names whose value with that suffix exists.
    void OfferPaths(NVorn::CClosestName& closest, const char* suffix) const {
        const NVorn::CDynamicArray<CEffect*>& effects = m_demo.GetEffects();
        for (int i = 0; i < effects.Count(); ++i) {
            CEffect& e = *effects[i];
            // An unnamed effect cannot be named in a path, so it offers nothing.
            if (e.name.IsEmpty()) continue;
            const char* keyword = e.GetKeyword();
            // Offers from the same three sources PublishedKind searches, so every suggestion is a
            // path that CheckPath would accept by name.
            auto offer = [&](const char* valueName) {
                if (suffix) {
                    // n is the value name's length and s the suffix length without its leading
                    // dot.
                    size_t n = strlen(valueName), s = strlen(suffix + 1);
                    // With suffix ".transform", a value "arm.transform" offers "cam.arm" and a
                    // value "transform" offers plain "cam". This mirrors CheckPath appending the
                    // suffix to the given text: "cam.arm" becomes "cam.arm.transform".
                    if (n > s && !strcmp(valueName + n - s, suffix + 1) && valueName[n - s - 1] == '.') {
                        String stem;
                        stem.Append(valueName, static_cast<int>(n - s - 1));
                        closest.Offer(String::Formatted("%s.%s", e.name.CStr(), stem.CStr()));
                    } else if (!strcmp(valueName, suffix + 1)) {
                        closest.Offer(e.name);
                    }
                    return;
                }
                // Without a suffix the full "effect.value" is offered, or just the effect name for
                // the empty value name that stands for the effect itself.
                closest.Offer(valueName[0] ? String::Formatted("%s.%s", e.name.CStr(), valueName).CStr() : e.name.CStr());
            };
            for (int v = 0; v < e.values.Count(); ++v)
                if (e.values[v].value.GetKind() != CVariant::kNone) offer(e.values[v].name);
            if (PublishesBaseValues(keyword)) {
                offer("localtime");
                offer("amount");
            }
            for (const SPublished& p : kPublished) {
                if (!strcmp(p.keyword, keyword)) offer(p.name);
            }
        }
    }

    // Each finding, warning or error, raises m_findings by one and is located at the line's file,
    // line and column. An empty suggestion drops the "did you mean" tail.
    void Report(NVorn::ESeverity severity, const CContainer& line, const String& message, const String& suggestion) {
        ++m_findings;
        if (suggestion.IsEmpty()) {
            NVorn::ReportProblem(severity, line.GetFile().CStr(), line.GetLine(), line.GetColumn(), "%s",
                                 message.CStr());
        } else {
            NVorn::ReportProblem(severity, line.GetFile().CStr(), line.GetLine(), line.GetColumn(),
                                 "%s; did you mean '%s'?", message.CStr(), suggestion.CStr());
        }
    }

    void CheckKey(CContainer& line, CEffect& owner, const char* keyword) {
        // A line needs a key and at least one value; shorter lines are skipped.
        if (line.GetValueCount() < 2) return;
        String key = line.PeekValue(0).ToString();
        for (const SKeyRule& rule : kRules) {
            // Only the first row whose keyword equals the owner's and whose key matches is
            // applied; the return below ends the search.
            if (strcmp(rule.keyword, keyword) || key != rule.key) continue;
            const CVariant& value = line.PeekValue(1);
            switch (rule.kind) {
            case kNumberPath:
            case kMatrixPath:
            case kSuffixPath:
                // Path and resource keys given as anything but a string are not checked.
                if (value.GetKind() == CVariant::kString) CheckPath(line, rule, value.GetText());
                break;
            case kResource:
                if (value.GetKind() == CVariant::kString) CheckResource(line, rule, owner, value.GetText());
                break;
            case kColour:
                CheckColour(line, rule, owner, value);
                break;
            case kVec2:
            case kVec3:
                CheckVector(line, rule, value);
                break;
            case kNumber:
                CheckNumber(line, rule, value);
                break;
            }
            return;
        }
    }

    // Worked case: an object's "light" given as "lamp" becomes path "lamp.lightpos", effect
    // "lamp", value "lightpos", with a 3-vector wanted. An empty given text is skipped.
    void CheckPath(CContainer& line, const SKeyRule& rule, const String& given) {
        if (given.IsEmpty()) return;
        String path = rule.suffix ? String::Formatted("%s%s", given.CStr(), rule.suffix) : given;
        // The effect name runs to the first dot and everything after it, further dots included, is
        // the value name, so "a.b.c" splits into "a" and "b.c".
        int dot = 0;
        while (path[dot] && path[dot] != '.') ++dot;
        String effectName;
        effectName.Append(path.CStr(), dot);
        const char* valueName = path[dot] ? path.CStr() + dot + 1 : "";
        // kNumberPath wants a float and kMatrixPath a matrix. For kSuffixPath, ".lightpos" wants a
        // 3-vector, ".fov" a float and any other suffix a matrix.
        int wanted = rule.kind == kNumberPath ? CVariant::kFloat
                     : rule.kind == kMatrixPath ? CVariant::kMatrix
                     : !strcmp(rule.suffix, ".lightpos") ? CVariant::kVector3
                     : !strcmp(rule.suffix, ".fov") ? CVariant::kFloat
                                                    : CVariant::kMatrix;
        CEffect* source = Named(effectName);
        // Suggestions are ranked against the text as written, without the suffix, which is why
        // OfferPaths strips the suffix from what it offers.
        NVorn::CClosestName closest(given);
        if (!source) {
            OfferPaths(closest, rule.suffix);
            Report(NVorn::ESeverity::Error, line,
                   String::Formatted("\"%s\" names '%s': no effect is named '%s'", rule.key, given.CStr(),
                                     effectName.CStr()),
                   closest.Best());
            return;
        }
        int kind = PublishedKind(*source, valueName);
        if (kind == -2) {
            OfferPaths(closest, rule.suffix);
            Report(NVorn::ESeverity::Error, line,
                   String::Formatted("\"%s\" names '%s': %s '%s' publishes no value '%s'", rule.key, given.CStr(),
                                     source->GetKeyword(), effectName.CStr(), valueName),
                   closest.Best());
            return;
        }
        // An int fits where a float is wanted, so a kNumberPath key may name midisync's "note". A
        // -1 kind fits anything.
        bool fits = kind == -1 || kind == wanted || (wanted == CVariant::kFloat && kind == CVariant::kInt);
        if (!fits) {
            Report(NVorn::ESeverity::Error, line,
                   String::Formatted("\"%s\" names '%s', which holds %s, not %s", rule.key, path.CStr(),
                                     KindName(kind), wanted == CVariant::kFloat ? "a number" : KindName(wanted)),
                   String());
        }
    }

    // Only the part before the first dot names the source effect; the rest of the text is not
    // checked.
    void CheckResource(CContainer& line, const SKeyRule& rule, CEffect& user, const String& given) {
        if (given.IsEmpty()) return;
        int dot = 0;
        while (given[dot] && given[dot] != '.') ++dot;
        String effectName;
        effectName.Append(given.CStr(), dot);
        CEffect* source = Named(effectName);
        if (!source) {
            NVorn::CClosestName closest(effectName);
            const NVorn::CDynamicArray<CEffect*>& effects = m_demo.GetEffects();
            // Suggestions come from every effect name, not only from effects created earlier.
            for (int i = 0; i < effects.Count(); ++i) closest.Offer(effects[i]->name);
            Report(NVorn::ESeverity::Error, line,
                   String::Formatted("\"%s\" names '%s': no effect is named '%s'", rule.key, given.CStr(),
                                     effectName.CStr()),
                   closest.Best());
            return;
        }
        // Creation order is the index in the effect list. A source at the same or an earlier index
        // than its user passes.
        if (IndexOf(source) > IndexOf(&user)) {
            Report(NVorn::ESeverity::Error, line,
                   String::Formatted("\"%s\" names '%s', which is defined later (%s:%d); move it before the "
                                     "effects that use it",
                                     rule.key, given.CStr(), source->sourceFile.CStr(), source->sourceLine),
                   String());
        }
    }

    // A non-string value gives an empty name. Then the palette is searched before the value's kind
    // is judged.
    void CheckColour(CContainer& line, const SKeyRule& rule, CEffect& user, const CVariant& value) {
        String name = value.GetKind() == CVariant::kString ? value.GetText() : String();
        const NVorn::CDynamicArray<CDemoSystem::CPaletteEntry>& palette = m_demo.GetPalette();
        NVorn::CClosestName closest(name);
        // The user reads its colour when it is created: an entry counts only
        // when its palette was created first.
        const CDemoSystem::CPaletteEntry* earliest = nullptr;
        // Among entries with the name, the one with the lowest effectIndex counts. Entries with
        // any other name feed the suggestions.
        for (int i = 0; i < palette.Count(); ++i) {
            if (palette[i].name != name) closest.Offer(palette[i].name);
            else if (!earliest || palette[i].effectIndex < earliest->effectIndex) earliest = &palette[i];
        }
        if (earliest) {
            int userIndex = IndexOf(&user);
            // Reports only when even the earliest matching entry comes after the user, for example
            // palette index 5 against user index 3. A user that is not in the list is not
            // reported.
            if (userIndex >= 0 && earliest->effectIndex > userIndex)
                Report(NVorn::ESeverity::Error, line,
                       String::Formatted("\"%s\" names '%s', which is defined later (%s:%d); move the palette before "
                                         "the effects that use it",
                                         rule.key, name.CStr(), earliest->file.CStr(), earliest->line),
                       String());
            return;
        }
        // The kind check runs only after no entry matched the name.
        if (value.GetKind() != CVariant::kString) {
            Report(NVorn::ESeverity::Error, line,
                   String::Formatted("\"%s\" wants the name of a palette colour, the line gives %s", rule.key,
                                     KindName(value.GetKind())),
                   String());
            return;
        }
        Report(NVorn::ESeverity::Error, line,
               String::Formatted("\"%s\" names '%s': no palette colour is named '%s'", rule.key, name.CStr(),
                                 name.CStr()),
               closest.Best());
    }

    // Only the exact vector kind passes; a scalar or a vector of the other length is reported, and
    // the message tells the user the value is read as all zeros.
    void CheckVector(CContainer& line, const SKeyRule& rule, const CVariant& value) {
        int wanted = rule.kind == kVec2 ? CVariant::kVector2 : CVariant::kVector3;
        if (value.GetKind() == wanted) return;
        int n = rule.kind == kVec2 ? 2 : 3;
        Report(NVorn::ESeverity::Error, line,
               String::Formatted("\"%s\" wants %d numbers %s, the line gives %s (read as all zeros)", rule.key, n,
                                 n == 2 ? "(x y)" : "(x y z)", KindName(value.GetKind())),
               String());
    }

    // Int and float values are compared as floats against the rule's inclusive bounds. For
    // example, a camera fov of 180 exceeds 179 and raises a warning, not an error.
    void CheckNumber(CContainer& line, const SKeyRule& rule, const CVariant& value) {
        if (value.GetKind() != CVariant::kInt && value.GetKind() != CVariant::kFloat) return; // the reader raises
        float v = value.ToFloat();
        if (v >= rule.low && v <= rule.high) return;
        Report(NVorn::ESeverity::Warning, line,
               String::Formatted("\"%s\" %g lies outside %g to %g", rule.key, v, rule.low, rule.high), String());
    }

    CDemoSystem& m_demo;
    int m_findings = 0;
};

} // namespace

// Starts the walk with the demo's root effect as owner under the keyword "group", so keys written
// directly in the root are matched against "group" rows, of which kRules has none. Returns the
// number of findings, warnings included.
int CheckShowNames(CDemoSystem& demo, CContainer& root) {
    CNameCheck check(demo);
    // The root group's own keys sit at the top level.
    check.Walk(root, demo.GetRoot(), "group");
    return check.GetFindings();
}
