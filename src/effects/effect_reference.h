// effect_reference.h - the effect reference: every script keyword with the
// keys its effect reads (type, default, meaning) and the values it
// publishes. `vorntool effects` prints it, docs/EFFECTS.md is written from
// it, and a test builds every effect with a key listener on its block and
// fails when an effect reads a key its entry lacks (or the entry names a key
// the effect never reads), so the reference cannot drift from the readers.
// Depends on: nothing (plain tables); the printer on stdio.
#pragma once

#include <cstdio>

// Types in the words a script author uses:
//   int, float        a number (int: whole)
//   vec2, vec3, vec4  a vector "(x y)", "(x y z)", "(r g b a)"
//   text              a word or a quoted string
//   file              a file name under data/, quoted
//   path              a value path "effect.value" (or "effect" for its main value)
//   effect            the name of another effect
//   colour            the name of a palette entry
//   flag              the word alone on its line
//   block             "key {" ... "}" holding lines
//   line              a line of several values (see the meaning)
struct SEffectKey {
    const char* key;          // "factor"; "emitter.lifetime" is a key of the emitter block;
                              // "materials.*.blend" of any line in it; "layer#" stands for
                              // layer0, layer1, ...
    const char* type;
    const char* defaultValue; // as written in a script; "" when there is none
    const char* meaning;
};

struct SEffectValue {
    const char* name;         // "" for the effect's main value; "*" for a name the data gives
    const char* type;         // int, float, vec3, matrix, texture, program, model ...
    const char* meaning;
};

struct SEffectReference {
    const char* keyword;
    const char* summary;
    const SEffectKey* keys;     // ends with a null key
    const SEffectValue* values; // ends with a null name; besides localtime and amount
};

// Every effect, in keyword order; count in *count.
const SEffectReference* GetEffectReferences(int* count);
// The entry of keyword, or null.
const SEffectReference* FindEffectReference(const char* keyword);
// The keys every effect reads, and the values every effect publishes.
const SEffectKey* GetCommonEffectKeys();
const SEffectValue* GetCommonEffectValues();
// Whether a key of an entry (with its "#" and "*" patterns) matches a key
// as read ("layer3", "materials.body.blend").
bool EffectKeyMatches(const char* pattern, const char* key);

// The reference as plain text (vorntool effects) or as Markdown
// (docs/EFFECTS.md); one keyword alone when keyword is not null. False when
// there is no such keyword.
bool PrintEffectReference(FILE* out, const char* keyword);
void PrintEffectReferenceMarkdown(FILE* out);
