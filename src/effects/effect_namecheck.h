// effect_namecheck.h - the load's check of every name a script gives: value
// paths ("effect.value") against what the effects publish, resource names
// against the effects created before their user, palette colour names,
// vectors of the wrong length and numbers outside a key's sense. Each
// finding goes to the problem channel once, located at the key's line, with
// the closest existing name as a suggestion. Nothing here stops a load: a
// path that names nothing reads as the key's default while the show plays.
// Depends on: demo system, container, effect, problem channel, closest names.
#pragma once

class CDemoSystem;
class CContainer;

// Checks the parsed script root against the effects the demo system built
// from it; returns the number of findings reported.
int CheckShowNames(CDemoSystem& demo, CContainer& root);
