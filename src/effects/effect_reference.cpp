// effect_reference.cpp - look-ups in the effect reference and its two
// printed forms (plain text for vorntool, Markdown for docs/EFFECTS.md).
#include "effects/effect_reference.h"

#include <cstring>

const SEffectReference* FindEffectReference(const char* keyword) {
    int count = 0;
    const SEffectReference* all = GetEffectReferences(&count);
    for (int i = 0; keyword && i < count; ++i) {
        if (!strcmp(all[i].keyword, keyword)) return &all[i];
    }
    return nullptr;
}

// '#' matches one or more digits, '*' one or more characters other than '.'.
bool EffectKeyMatches(const char* pattern, const char* key) {
    while (*pattern) {
        if (*pattern == '#') {
            if (*key < '0' || *key > '9') return false;
            while (*key >= '0' && *key <= '9') ++key;
            ++pattern;
        } else if (*pattern == '*') {
            if (!*key || *key == '.') return false;
            ++pattern;
            // Shortest run that lets the rest match.
            for (const char* k = key + 1;; ++k) {
                if (EffectKeyMatches(pattern, k)) return true;
                if (!*k || *k == '.') return false;
            }
        } else {
            if (*pattern != *key) return false;
            ++pattern;
            ++key;
        }
    }
    return *key == 0;
}

namespace {

const char* Shown(const char* text) { return *text ? text : "-"; }

void PrintKeys(FILE* out, const SEffectKey* keys) {
    for (const SEffectKey* k = keys; k->key; ++k)
        fprintf(out, "  %-30s %-7s %-16s %s\n", k->key, k->type, Shown(k->defaultValue), k->meaning);
}

void PrintValues(FILE* out, const SEffectValue* values) {
    for (const SEffectValue* v = values; v->name; ++v)
        fprintf(out, "  publishes %-20s %-16s %s\n", *v->name ? v->name : "\"\"", v->type, v->meaning);
}

void PrintEntry(FILE* out, const SEffectReference& e) {
    fprintf(out, "%s: %s\n", e.keyword, e.summary);
    PrintKeys(out, e.keys);
    PrintValues(out, e.values);
}

// Markdown table cells hold no '|'.
void Cell(FILE* out, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == '|') fputs("\\|", out);
        else fputc(*p, out);
    }
}

void MarkdownKeys(FILE* out, const SEffectKey* keys) {
    if (!keys->key) {
        fputs("No keys of its own.\n\n", out);
        return;
    }
    fputs("| key | type | default | meaning |\n|---|---|---|---|\n", out);
    for (const SEffectKey* k = keys; k->key; ++k) {
        fputs("| `", out);
        Cell(out, k->key);
        fprintf(out, "` | %s | ", k->type);
        if (*k->defaultValue) {
            fputc('`', out);
            Cell(out, k->defaultValue);
            fputc('`', out);
        }
        fputs(" | ", out);
        Cell(out, k->meaning);
        fputs(" |\n", out);
    }
    fputc('\n', out);
}

void MarkdownValues(FILE* out, const SEffectValue* values) {
    if (!values->name) return;
    fputs("Publishes:\n\n", out);
    for (const SEffectValue* v = values; v->name; ++v) {
        if (*v->name) fprintf(out, "- `%s` (%s): ", v->name, v->type);
        else fprintf(out, "- its main value, path `NAME` (%s): ", v->type);
        Cell(out, v->meaning);
        fputc('\n', out);
    }
    fputc('\n', out);
}

} // namespace

bool PrintEffectReference(FILE* out, const char* keyword) {
    if (keyword) {
        const SEffectReference* e = FindEffectReference(keyword);
        if (!e) return false;
        PrintEntry(out, *e);
        return true;
    }
    fputs("every effect: the common keys\n", out);
    PrintKeys(out, GetCommonEffectKeys());
    PrintValues(out, GetCommonEffectValues());
    int count = 0;
    const SEffectReference* all = GetEffectReferences(&count);
    for (int i = 0; i < count; ++i) {
        fputc('\n', out);
        PrintEntry(out, all[i]);
    }
    return true;
}

void PrintEffectReferenceMarkdown(FILE* out) {
    int count = 0;
    const SEffectReference* all = GetEffectReferences(&count);
    fputs("# Effects\n\n"
          "Written by `vorntool effects -markdown` from the player's effect reference\n"
          "(`src/effects/effect_reference_table.cpp`); a test keeps both in step with the\n"
          "keys the effects read. Do not edit by hand.\n\n"
          "A block whose first word is a keyword below creates that effect; the lines in\n"
          "the block are its keys. A missing key takes its default. Types: `int` and\n"
          "`float` numbers, `vec2`/`vec3`/`vec4` vectors such as `(1 0.5 0)`, `text` a\n"
          "word or quoted string, `file` a quoted file name under `data/`, `path` a\n"
          "value path `effect.value` (or `effect` for its main value), `effect` another\n"
          "effect's name, `colour` a palette entry's name, `flag` the word alone,\n"
          "`block` a `key {` ... `}` block, `line` a line of several values. In keys,\n"
          "`emitter.lifetime` is a key inside the `emitter` block, `*` any name and\n"
          "`#` a number.\n\n"
          "Besides effects, a script holds two lines of its own: `INCLUDE \"file\"`\n"
          "splices in another file's lines, and `soundtrack \"music/song.ogg\"` at the top\n"
          "level names the show's music (OGG Vorbis or WAV, under `data/`), the clock the\n"
          "show runs on; the player quits when it ends.\n\n",
          out);
    fprintf(out, "%d effects: ", count);
    for (int i = 0; i < count; ++i) fprintf(out, "%s[%s](#%s)", i ? ", " : "", all[i].keyword, all[i].keyword);
    fputs(".\n\n## Every effect\n\n", out);
    MarkdownKeys(out, GetCommonEffectKeys());
    MarkdownValues(out, GetCommonEffectValues());
    for (int i = 0; i < count; ++i) {
        fprintf(out, "## %s\n\n", all[i].keyword);
        char first = all[i].summary[0];
        fprintf(out, "%c%s.\n\n", first >= 'a' && first <= 'z' ? first - 32 : first, all[i].summary + 1);
        MarkdownKeys(out, all[i].keys);
        MarkdownValues(out, all[i].values);
    }
}
