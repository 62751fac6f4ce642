// effectprofiler.h - the timing points around each effect's work.
//
// A group tells the demo system's profiler, when one is set, where each
// active child's Update and Render begin and end, so that a developer
// overlay can show where the frame time goes. Without a profiler (the
// normal case) a group pays one pointer test per child.
// Depends on: nothing (CEffect is only named).
#pragma once

class CEffect;

class CEffectProfiler {
public:
    virtual ~CEffectProfiler() {}
    // Pairs, properly nested (a group's children run between its own Begin
    // and End); all on the main thread.
    virtual void BeginUpdate(CEffect& effect) = 0;
    virtual void EndUpdate(CEffect& effect) = 0;
    virtual void BeginRender(CEffect& effect) = 0;
    virtual void EndRender(CEffect& effect) = 0;
};
