// vorntool script FILE - parses a script as the player does and prints its
// tree: one node per line, two blanks of indent per level, each value printed
// (words and strings in double quotes). A parse error prints its location.
#include "command.h"

#include "script/container.h"

#include <cstdio>

namespace {

void PrintNode(CContainer& node, int depth) {
    for (int i = 0; i < node.GetChildCount(); ++i) {
        CContainer* child = node.GetChild(i);
        printf("%*s", depth * 2, "");
        for (int v = 0; v < child->GetValueCount(); ++v) {
            const CVariant& value = child->GetValue(v);
            const char* sep = v ? " " : "";
            if (value.GetKind() == CVariant::kString) printf("%s\"%s\"", sep, value.GetText().CStr());
            else printf("%s%s", sep, value.ToString().CStr());
        }
        printf("\n");
        PrintNode(*child, depth + 1);
    }
}

int RunScript(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: vorntool script FILE\n");
        return 1;
    }
    CContainer root;
    try {
        if (!root.ParseFile(argv[0])) {
            printf("%s: cannot open the script\n", argv[0]);
            return 1;
        }
    } catch (const CScriptError& e) {
        printf("%s\n", e.Describe().CStr());
        return 1;
    }
    PrintNode(root, 0);
    return 0;
}

} // namespace

static CToolCommand g_script("script", "script FILE", "parse a script and print its tree", RunScript);
