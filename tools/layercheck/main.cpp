// layercheck - fails the build when an #include crosses the layers the other
// way: the engine (include/, lib/) below everything, the player's subsystems
// in src/ above it, each allowed to see only what its rules below name.
//
// Usage: layercheck SOURCE_ROOT [STAMP]
// Scans every .h/.hpp/.cpp/.c under include/, lib/ and src/ of SOURCE_ROOT,
// prints one located line per broken rule ("file:line: layer rule: ...") and
// exits 1; prints nothing, touches STAMP (when given) and exits 0 otherwise.
// The rules are the table below; docs/ARCHITECTURE.md explains them.
// Depends on: the C++ standard library only (it runs before anything else
// builds, so it links none of the project).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What an include reaches. "engine" is include/vorn; the rest are src/ folders
// or the two system libraries the layers fence in.
const char* const kSrcLayers[] = {"player", "script", "timeline", "gfx", "sound", "formats", "effects"};

struct CRule {
    const char* layer;      // the including side: a src/ folder, or "engine"
    const char* mayInclude; // src/ folders it may include, space-separated; "*" for all
    bool gl;                // may include GL headers
    bool sdl;               // may include SDL headers
    const char* why;        // shown with a broken rule
};

// Every layer may include the engine and its own folder.
const CRule kRules[] = {
    {"engine", "", false, false, "the engine knows nothing of the player"},
    {"script", "", false, false, "the container language stands on the engine alone"},
    {"formats", "script", false, false,
     "formats read files into data (MD5 through the container tokenizer); no device, timeline or effects"},
    {"timeline", "script", false, false,
     "the demo system reaches the screen through its hooks and the music through the player's clock"},
    {"gfx", "", true, true, "the device knows no show: no timeline, script, formats or effects"},
    {"sound", "", false, true, "the sound module knows no show: no timeline, script or effects"},
    {"effects", "*", true, false, "effects see every layer but SDL (input and audio go through gfx/ and sound/)"},
    {"player", "*", true, false, "the player sees every layer; only its entry (main.cpp) touches SDL"},
};

// Files that may include SDL although their layer may not.
const char* const kSdlEntryPoints[] = {"src/player/main.cpp"};

// Names a formats/ file must not use even without an include: drawing and
// script reading belong to the effects.
const std::regex kFormatsForbiddenNames(R"(\b(CDemoSystem|CEffect|g_device|gl[A-Z]\w*\s*\())");

const CRule* FindRule(const std::string& layer) {
    for (const CRule& rule : kRules)
        if (layer == rule.layer) return &rule;
    return nullptr;
}

bool IsSrcLayer(const std::string& name) {
    for (const char* layer : kSrcLayers)
        if (name == layer) return true;
    return false;
}

// The layer of a file given by its path relative to the root ("" when none).
std::string LayerOf(const std::string& rel) {
    if (rel.rfind("include/", 0) == 0 || rel.rfind("lib/", 0) == 0) return "engine";
    if (rel.rfind("src/", 0) == 0) {
        std::string rest = rel.substr(4);
        std::string folder = rest.substr(0, rest.find('/'));
        return IsSrcLayer(folder) ? folder : "src";
    }
    return "";
}

// What an include names: a src/ folder, "engine", "GL", "SDL", or "" for the
// system and the standard library.
std::string Target(const std::string& file, char open, const std::string& path, const fs::path& root) {
    if (open == '<') {
        if (path.rfind("vorn/", 0) == 0) return "engine";
        if (path.rfind("GL/", 0) == 0 || path.rfind("GLES", 0) == 0) return "GL";
        if (path.rfind("SDL", 0) == 0) return "SDL";
        return "";
    }
    if (path.rfind("vorn/", 0) == 0) return "engine";
    std::string first = path.substr(0, path.find('/'));
    if (IsSrcLayer(first)) return first;
    // Relative to the including file: resolve it and take that file's layer.
    fs::path resolved = (root / file).parent_path() / path;
    std::error_code ec;
    fs::path rel = fs::relative(fs::weakly_canonical(resolved, ec), fs::weakly_canonical(root, ec), ec);
    if (ec) return "";
    std::string layer = LayerOf(rel.generic_string());
    if (layer == "src") return "src";
    return layer;
}

bool Allowed(const CRule& rule, const std::string& own, const std::string& target) {
    if (target.empty() || target == "engine" || target == own) return true;
    if (target == "GL") return rule.gl;
    if (target == "SDL") return rule.sdl;
    if (std::string(rule.mayInclude) == "*") return true;
    std::string list = std::string(" ") + rule.mayInclude + " ";
    return list.find(" " + target + " ") != std::string::npos;
}

std::string Describe(const std::string& target) {
    if (target == "GL") return "GL headers";
    if (target == "SDL") return "SDL headers";
    if (target == "src") return "src/";
    return target + "/";
}

// The code of a line without its comment; a line of a block comment (the
// house writes them " * ...") has none.
std::string CodeOf(const std::string& line) {
    std::string::size_type first = line.find_first_not_of(" \t");
    if (first != std::string::npos && (line[first] == '*' || line.compare(first, 2, "/*") == 0)) return "";
    std::string::size_type at = line.find("//");
    return at == std::string::npos ? line : line.substr(0, at);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: layercheck SOURCE_ROOT [STAMP]\n");
        return 2;
    }
    fs::path root = argv[1];
    std::vector<std::string> files;
    for (const char* top : {"include", "lib", "src"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root / top, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::string ext = it->path().extension().string();
            if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".c") continue;
            files.push_back(fs::relative(it->path(), root).generic_string());
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "layercheck: no sources under %s/{include,lib,src}\n", root.string().c_str());
        return 2;
    }
    std::sort(files.begin(), files.end());

    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    int broken = 0;
    for (const std::string& file : files) {
        std::string layer = LayerOf(file);
        const CRule* rule = FindRule(layer);
        if (!rule) {
            std::fprintf(stderr, "%s:1: layer rule: a file outside the subsystem folders (%s)\n", file.c_str(),
                         "src/{player,script,timeline,gfx,sound,formats,effects}");
            ++broken;
            continue;
        }
        bool sdlEntry = false;
        for (const char* entry : kSdlEntryPoints) sdlEntry = sdlEntry || file == entry;
        std::ifstream in(root / file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            std::string code;
            if (std::regex_search(line, m, include)) {
                std::string target = Target(file, m[1].str()[0], m[2].str(), root);
                bool ok = Allowed(*rule, layer, target) || (target == "SDL" && sdlEntry);
                if (!ok) {
                    std::fprintf(stderr, "%s:%d: layer rule: %s may not include %s (%s%s%s): %s\n", file.c_str(),
                                 number, layer == "engine" ? "the engine" : (layer + "/").c_str(),
                                 Describe(target).c_str(), m[1].str().c_str(), m[2].str().c_str(),
                                 m[1].str() == "<" ? ">" : "\"", rule->why);
                    ++broken;
                }
                continue;
            }
            if (layer == "formats" && std::regex_search(code = CodeOf(line), m, kFormatsForbiddenNames)) {
                std::fprintf(stderr, "%s:%d: layer rule: formats/ may not use '%s': %s\n", file.c_str(), number,
                             m[1].str().c_str(), rule->why);
                ++broken;
            }
        }
    }
    if (broken) {
        std::fprintf(stderr, "layercheck: %d line(s) break the layer rules (see docs/ARCHITECTURE.md)\n", broken);
        return 1;
    }
    if (argc > 2) {
        std::ofstream stamp(argv[2]);
        stamp << files.size() << " files\n";
    }
    return 0;
}
