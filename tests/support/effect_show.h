// effect_show.h - a fixture for effect tests on the real device: a demo
// system built from script text inside one of tests/shows/<name>/ (so that
// "data/..." paths resolve as in the player), frames rendered at chosen show
// times, and the frame read back. Also "testvalue", a test effect that
// publishes the value written on its "value" line under "value".
#pragma once

#include "effects/published.h"

#include "timeline/demosystem.h"
#include "timeline/showclock.h"
#include "support/gl_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COGLDevice;

// Decodes a PNG with the reference library into 8-bit RGBA, top row first;
// false when it cannot (or when the reference library is not built in).
bool ReadReferencePng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

// Registers the effect classes and the test effects once.
void RegisterEffectsForTests();

class CEffectShowTest : public ::testing::Test {
protected:
    // The show folder the test runs in (TEST_SOURCE_DIR "/tests/shows/...").
    explicit CEffectShowTest(const char* showFolder) : m_show(showFolder) {}

    void SetUp() override;
    void TearDown() override;

    // Builds the show from script text ("test.txt" in messages); raised
    // script errors pass through.
    void Build(const std::string& script);
    // One frame at the given show time: the frame's projection and an
    // identity view, then the demo system's update and render.
    void Frame(float seconds);
    // Fills the frame with a colour (0..255 channels, alpha 255) and clears
    // depth, outside any effect.
    void Fill(int r, int g, int b);
    CEffect* Named(const char* name);
    // The pointer published under path, null when absent or no pointer.
    void* PointerAt(const char* path);
    // The object of type T published under path: null when absent, null or
    // published as another kind (so a test also checks the publisher's tag).
    template <class T> T* ObjectAt(const char* path) {
        CVariant v;
        if (!demo->LookupValue(path, v) || v.GetObjectKind() != &TPublishedKind<T>::record.kind) return nullptr;
        return static_cast<T*>(v.ToPointer());
    }

    COGLDevice* device = nullptr;
    std::unique_ptr<CDemoSystem> demo;

private:
    class CClock : public CShowClock {
    public:
        void Start() override {}
        int GetTimeMs() override { return ms; }
        void SetTimeMs(int t) override { ms = t < 0 ? 0 : t; }
        int ms = 0;
    };

    std::string m_show;
    std::string m_previousFolder;
    CClock m_clock;
};
