// effect.h - CEffect: the base of every effect the script creates.
//
// An effect reads its parameters from its own script node in Init, is told
// its local time and amount by its parent in every frame it is active, and
// publishes values others read by name. Times are seconds on the parent's
// clock; 100000 seconds stands for the end of the show.
// Depends on: class registry, variant, container.
#pragma once

#include "script/container.h"
#include "script/variant.h"

#include <vorn/func/classregistry.h>
#include <vorn/func/dynamicarray.h>
#include <vorn/func/string.h>

class CDemoSystem;

// The end of the show, in seconds.
const float kEndOfShow = 100000.0f;

class CEffect : public NVorn::CRegistered {
public:
    // One published value.
    struct CValueEntry {
        NVorn::String name;
        CVariant value;
    };

    CEffect();
    // The virtual operations, in their fixed order.
    ~CEffect() override;
    // One line of debug text at (x, y) through the demo system's hooks; y
    // advances by 8 whether or not anything is drawn.
    virtual void PrintInfo(float& y, int x);
    virtual void SetValue(const char* name, const CVariant& value);
    // False for a name never published, and for a reserved slot not yet set.
    virtual bool GetValue(const char* name, CVariant& out);
    // Adds an unset slot for a value the effect publishes later (a no-op when
    // the name exists): its first SetValue then allocates nothing.
    void ReserveValue(const char* name);
    // Reads the common keys and resolves the times; every override calls it
    // first.
    virtual void Init(CContainer& node);
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    // Publishes "localtime" and "amount".
    virtual void Update(float localtime, float amount);
    virtual void Render(float localtime, float amount);

    // The script keyword of this effect's class ("" for an effect made
    // outside the registry).
    const char* GetKeyword() const;
    // Active at the parent's local time t: starttime <= t < endtime.
    bool IsActiveAt(float t) const { return starttime <= t && t < endtime; }

    float localtime = 0;  // seconds since the start, on the parent's clock
    float amount = 0;     // localtime / duration
    CDemoSystem* owner = nullptr;
    int prio = 100;       // among siblings, smaller first
    float starttime = 0;
    float endtime = 0;    // exclusive
    float duration = 0;
    NVorn::String name;
    NVorn::CDynamicArray<CValueEntry> values; // unset (kNone) entries are reserved slots
    bool passive = false; // never activated; exists to be found by name
    // Where the effect was written, for messages.
    NVorn::String sourceFile;
    int sourceLine = 0;
};

// Applies the time-key rules to the three values read from a script (a
// negative value counts as not given) and logs the "SCRIPT:" conflicts.
// Returns true when it logged one.
bool ResolveEffectTimes(float& start, float& end, float& duration);
