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

// What the player accepts at most, and what it does past each cap: always a
// located line and a show that goes on with less, never a refusal to start.
// The numbers are the readers' own constants; keep them in step.
const char kLimits[] =
    "## Limits\n\n"
    "A show's files and script are read with these caps. Past each one the player\n"
    "says so in one line naming the file (and the script line where there is one,\n"
    "also under `-check`) and goes on with what fits.\n\n"
    "| what | at most | past it |\n"
    "|---|---|---|\n"
    "| any file the show reads | 1 GiB, and a regular file | not read: the file is reported and its effect draws nothing |\n"
    "| the script with all its includes | 16 MiB | the parse stops where the cap is crossed: an error |\n"
    "| files spliced in by `INCLUDE` | 1,024, nested 32 deep | the include is skipped |\n"
    "| blocks inside blocks | 256 deep | an error at that line |\n"
    "| one line of the script | 65,535 characters, 64 values; a word or string 16,383 characters | the rest is dropped, with a warning at that line |\n"
    "| effects in one show | 10,000 | that effect and every later one are left out |\n"
    "| `particles`: `maxparticles` | 1,000,000 | the pool is cut to the cap |\n"
    "| `particles`: `maxparticles` x `size` x `size` | 100,000 square units | fewer particles, as many as fit |\n"
    "| `gitstext`: letters of one greet | 1,024 | the greet is cut |\n"
    "| `linemesh`: `numtravelers` | 100,000 | the cap is used |\n"
    "| `destructoroad`: `numsegs` | 4,096 | the cap is used |\n"
    "| a decoded image (TGA, PNG, JPEG) | 65,535 pixels a side, 256 MiB of pixels | not loaded: the file is reported |\n"
    "| an MD5 animation | 64 Mi animated values (frames x animated joint channels) | not loaded: the file is reported |\n";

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
    fputs(kLimits, out);
}
