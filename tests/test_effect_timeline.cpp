// The effect base and the demo system: time keys, activity and order on the
// parent's clock, groups, chains, look-ups by name, the palette, the frame on
// a show clock, the device hook places and the report of unread lines.
#include "timeline/demosystem.h"
#include "effects/effect_group.h"
#include "effects/effect_registry.h"

#include "support/capture_sink.h"

#include <vorn/func/classregistry.h>
#include <vorn/func/stream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_trace;

// An effect that records its calls and publishes its "main" key under the
// empty value name.
class CTraceEffect : public CEffect {
public:
    // Reads "main" with default 0. GetInt reports whether the key was given, and only then is a
    // value published under the empty value name. That value is what a look-up by the bare effect
    // name ("tex") returns; "plain" has no "main", so its bare look-up fails.
    void Init(CContainer& node) override {
        CEffect::Init(node);
        int mainValue = 0;
        if (node.GetInt("main", mainValue, 0)) SetValue("", CVariant(mainValue));
        g_trace.push_back("init " + std::string(name.CStr()));
    }
    // The base update runs first; that is where the effect's local time and amount come from. A
    // passive effect never reaches this, so it never publishes "localtime".
    void Update(float t, float a) override {
        CEffect::Update(t, a);
        g_trace.push_back("update " + std::string(name.CStr()));
    }
    void Render(float, float) override { g_trace.push_back("render " + std::string(name.CStr())); }
};

// A clock that the tests drive by hand: Frame writes ms directly. starts counts the Start calls,
// so a test can check that the demo starts the clock only once.
class CTestClock : public CShowClock {
public:
    void Start() override { ++starts; }
    int GetTimeMs() override { return ms; }
    // A negative seek lands on zero: SetTimeMs(-300) leaves ms at 0.
    void SetTimeMs(int t) override { ms = t < 0 ? 0 : t; }
    int ms = 0;
    int starts = 0;
};

// Records each hook into the same trace as the effects, so one list shows how hooks and effects
// interleave. OnLoad records the effect count, and "hook load 0" proves it ran before any effect
// was built.
class CTraceHooks : public CDemoHooks {
public:
    void OnLoad(CDemoSystem& demo) override { g_trace.push_back("hook load " + std::to_string(demo.GetEffects().Count())); }
    void OnUpdate(CDemoSystem& demo) override {
        g_trace.push_back("hook update");
        // This runs before the demo reads this frame's time. GetShowTime still gives the previous
        // frame's value here: 0.5 s plus seekBy 10 calls SetTimeMs(10500). The demo then reads
        // 10.5 s and ignores the 1000 ms the test put on the clock.
        if (seekBy) demo.GetClock()->SetTimeMs(static_cast<int>((demo.GetShowTime() + seekBy) * 1000));
    }
    void OnRender(CDemoSystem&) override { g_trace.push_back("hook render"); }
    void PrintInfo(CEffect&, const char* text, int x, float y) override {
        // Stores "x,y text", with y truncated to an int, so the test can compare placement and
        // text as one string.
        lines.push_back(std::to_string(x) + "," + std::to_string(static_cast<int>(y)) + " " + text);
    }
    float seekBy = 0;
    std::vector<std::string> lines;
};

// The class registry outlives each test, so a static flag keeps the registration to one per
// process.
void RegisterTestClasses() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEffectClasses();
    NVorn::Register("CTraceEffect", "fx", VORN_CLASS_FACTORY(CTraceEffect));
}

class DemoSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        g_trace.clear();
        // Every test gets a fresh demo pointed at the hand-driven clock, so the show time is
        // exactly what Frame sets.
        m_demo.SetClock(&m_clock);
    }
    // Frees the built effects between tests.
    void TearDown() override { m_demo.ReleaseEffects(); }

    // Parses text and builds the tree; false when building failed.
    bool Build(const std::string& text) {
        // The script is parsed under the file name "show.txt", which the located messages checked
        // below quote, together with line numbers that count from this text's first line.
        CContainer root;
        NVorn::CMemoryReader reader(text.data(), static_cast<int>(text.size()));
        root.Parse(reader, "show.txt");
        return m_demo.Build(root);
    }
    CEffect* Named(const char* name) {
        // FindEffect gives -1 when no effect has the name, and Named turns that into nullptr.
        int i = m_demo.FindEffect(name);
        return i < 0 ? nullptr : m_demo.GetEffects()[i];
    }
    // One frame at show time ms.
    void Frame(int ms) {
        // Sets the time, then updates and renders, like one player frame. Update decides which
        // effects are active before Render draws them, and the trace tests depend on this order.
        m_clock.ms = ms;
        m_demo.Update();
        m_demo.Render();
    }

    CTestClock m_clock;
    CDemoSystem m_demo;
};

} // namespace

// A time of -1 means the key was not given. Example: end 8 with duration 3 gives start 8 - 3 = 5.
// A start alone runs for 100000 s, and a duration without start or end is dropped.
TEST(EffectTimes, ResolutionTable) {
    struct Case {
        float start, end, dur;
        float wantStart, wantEnd, wantDur;
        // Whether ResolveEffectTimes returns true. The test checks this against whether the call
        // wrote anything to the log.
        bool logs;
    } cases[] = {
        {2, 6, 10, 2, 6, 4, true},               // all three: start and end win
        {2, 6, -1, 2, 6, 4, false},              // start and end
        {5, -1, 3, 5, 8, 3, false},              // start and duration
        {5, -1, -1, 5, 100005, 100000, false},   // start alone
        {-1, 8, 3, 5, 8, 3, false},              // end and duration
        {-1, 8, -1, 0, 8, 8, false},             // end alone
        {-1, -1, 4, 0, 100000, 100000, false},   // a lone duration is ignored
        {-1, -1, -1, 0, 100000, 100000, false},  // nothing
        {6, 2, -1, 6, 2, -4, true},              // end before start
        {0, 0, -1, 0, 0, 0, false},              // zero counts as given
    };
    for (const Case& c : cases) {
        // A sink per case, so each case's log text holds only its own message.
        CCaptureSink log;
        float s = c.start, e = c.end, d = c.dur;
        EXPECT_EQ(ResolveEffectTimes(s, e, d), c.logs) << c.start << " " << c.end << " " << c.dur;
        EXPECT_FLOAT_EQ(s, c.wantStart) << c.start << " " << c.end << " " << c.dur;
        EXPECT_FLOAT_EQ(e, c.wantEnd) << c.start << " " << c.end << " " << c.dur;
        EXPECT_FLOAT_EQ(d, c.wantDur) << c.start << " " << c.end << " " << c.dur;
        EXPECT_EQ(!log.Text().empty(), c.logs);
    }
}

TEST_F(DemoSystemTest, TimeMessagesAreTheFixedTextsThenWhereTheEffectIs) {
    CCaptureSink log;
    ASSERT_TRUE(Build("fx {\n  name a\n  starttime 2\n  endtime 6\n  duration 10\n}\n"
                      "fx {\n  name b\n  starttime 6\n  endtime 2\n}\n"));
    std::string text = log.Text();
    EXPECT_NE(text.find("SCRIPT: Start, end and duration specified. Using start and end times\n"
                        "SCRIPT:   (show.txt:1, fx 'a')\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("SCRIPT: End time is smaller then start time\nSCRIPT:   (show.txt:7, fx 'b')\n"), std::string::npos) << text;
    // a keeps start and end: 6 - 2 = 4. b keeps its reversed times: 2 - 6 = -4.
    EXPECT_FLOAT_EQ(Named("a")->duration, 4.0f);
    EXPECT_FLOAT_EQ(Named("b")->duration, -4.0f);
    // Never active, whatever the time.
    for (int ms : {0, 2000, 4000, 6000, 9000}) Frame(ms);
    CVariant v;
    EXPECT_FALSE(m_demo.LookupValue("b.localtime", v));
}

TEST_F(DemoSystemTest, CommonKeysAndPassive) {
    ASSERT_TRUE(Build("fx {\n  name tex\n  prio 3\n  starttime 1\n  endtime 9\n  passive\n}\n"
                      "fx {\n  name plain\n}\n"));
    CEffect* tex = Named("tex");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->prio, 3);
    EXPECT_TRUE(tex->passive);
    // A passive effect's given times 1 and 9 are replaced by -1, -1 and duration 0.
    EXPECT_FLOAT_EQ(tex->starttime, -1);
    EXPECT_FLOAT_EQ(tex->endtime, -1);
    EXPECT_FLOAT_EQ(tex->duration, 0);
    CEffect* plain = Named("plain");
    // Defaults for an effect with no keys: prio 100, from 0 to 100000 s.
    EXPECT_EQ(plain->prio, 100);
    EXPECT_FLOAT_EQ(plain->starttime, 0);
    EXPECT_FLOAT_EQ(plain->endtime, 100000);
    EXPECT_STREQ(plain->GetKeyword(), "fx");
    Frame(5000);
    // The passive effect never updates, so it never publishes its local time.
    CVariant v;
    EXPECT_FALSE(m_demo.LookupValue("tex.localtime", v));
    EXPECT_TRUE(m_demo.LookupValue("plain.localtime", v));
    EXPECT_FLOAT_EQ(v.ToFloat(), 5.0f);
}

TEST_F(DemoSystemTest, ActivityAtTheBoundariesAndLocalTime) {
    ASSERT_TRUE(Build("fx {\n  name whole\n  starttime 0\n  endtime 10\n}\n"
                      "fx {\n  name mid\n  starttime 2\n  endtime 4\n}\n"));
    CEffect* whole = Named("whole");
    CEffect* mid = Named("mid");
    auto group = dynamic_cast<CEffect_Group*>(m_demo.GetRoot());
    ASSERT_NE(group, nullptr);

    Frame(0);
    ASSERT_EQ(group->GetActive().Count(), 1);
    EXPECT_EQ(group->GetActive()[0], whole);
    // At 3 s, mid's local time is 3 - 2 = 1 and its amount is 1 / 2 = 0.5. whole has run 3 of its
    // 10 s, so its amount is 0.3.
    Frame(3000);
    ASSERT_EQ(group->GetActive().Count(), 2);
    EXPECT_FLOAT_EQ(mid->localtime, 1.0f);
    EXPECT_FLOAT_EQ(mid->amount, 0.5f);
    EXPECT_FLOAT_EQ(whole->amount, 0.3f);
    // The end time is exclusive: at 4 s mid has left the active list, and at 10 s so has whole.
    Frame(4000);
    ASSERT_EQ(group->GetActive().Count(), 1);
    // An inactive effect keeps its last values.
    EXPECT_FLOAT_EQ(mid->localtime, 1.0f);
    EXPECT_FLOAT_EQ(m_demo.LookupValue("mid.amount").ToFloat(), 0.5f);
    Frame(10000);
    EXPECT_EQ(group->GetActive().Count(), 0);
}

TEST_F(DemoSystemTest, PrioOrdersUpdateAndRenderAmongSiblings) {
    ASSERT_TRUE(Build("fx {\n  name first\n  prio 5\n}\n"
                      "fx {\n  name second\n  prio 1\n}\n"
                      "fx {\n  name third\n  prio 5\n}\n"));
    // Clears the init entries from Build, so only this frame's calls are compared.
    g_trace.clear();
    Frame(0);
    // Lower prio goes first, and equal prio keeps script order: second (1), then first and third
    // (5). Every update comes before any render.
    std::vector<std::string> want = {"update second", "update first", "update third",
                                     "render second", "render first", "render third"};
    EXPECT_EQ(g_trace, want);
}

TEST_F(DemoSystemTest, NestedGroupsRunOnTheirParentsClock) {
    ASSERT_TRUE(Build("group {\n  name outer\n  starttime 10\n"
                      "  fx {\n    name inner\n    starttime 2\n  }\n}\n"));
    // At 11 s outer's clock reads 1, before inner's start of 2. inner is not active, so its local
    // time stays 0 and "inner.localtime" is unpublished.
    Frame(11000);
    EXPECT_EQ(Named("inner")->localtime, 0.0f);
    EXPECT_EQ(m_demo.LookupValue("inner.localtime").GetKind(), CVariant::kNone);
    Frame(13000);
    // At 13 s outer reads 13 - 10 = 3 and inner 3 - 2 = 1: inner's times count on outer's clock.
    EXPECT_FLOAT_EQ(Named("outer")->localtime, 3.0f);
    EXPECT_FLOAT_EQ(Named("inner")->localtime, 1.0f);
    // Children are created and listed before their group.
    ASSERT_EQ(m_demo.GetEffects().Count(), 3);
    EXPECT_STREQ(m_demo.GetEffects()[0]->name.CStr(), "inner");
    EXPECT_STREQ(m_demo.GetEffects()[1]->name.CStr(), "outer");
    // The root group comes last, after every effect the script created.
    EXPECT_EQ(m_demo.GetEffects()[2], m_demo.GetRoot());
}

TEST_F(DemoSystemTest, ChainEndsEachChildWhereTheNextStarts) {
    ASSERT_TRUE(Build("chain {\n"
                      "  fx {\n    name a\n    starttime 0\n  }\n"
                      "  fx {\n    name b\n    starttime 10\n  }\n"
                      "  fx {\n    name c\n    starttime 25\n    endtime 40\n  }\n"
                      "}\n"));
    // a has no end, so it ends at b's start, 10. b ends at c's start, 25. c's own end of 40
    // stands, giving 15.
    EXPECT_FLOAT_EQ(Named("a")->endtime, 10);
    EXPECT_FLOAT_EQ(Named("a")->duration, 10);
    EXPECT_FLOAT_EQ(Named("b")->endtime, 25);
    EXPECT_FLOAT_EQ(Named("b")->duration, 15);
    EXPECT_FLOAT_EQ(Named("c")->endtime, 40);
    EXPECT_FLOAT_EQ(Named("c")->duration, 15);
}

TEST_F(DemoSystemTest, TimedChainPlacesChildrenByItsPartLines) {
    ASSERT_TRUE(Build("timedchain {\n"
                      "  fx {\n    name a\n  }\n"
                      "  fx {\n    name b\n  }\n"
                      "  fx {\n    name c\n    starttime 50\n  }\n"
                      "  part a 0 1 1\n"
                      "  part nobody 3 1 1\n"
                      "  part b 7.5 0 0\n"
                      "}\n"));
    // a ends at 7.5, where the next placed part (b) starts. The "nobody" part at 3 names no child
    // and does not cut a short.
    EXPECT_FLOAT_EQ(Named("a")->starttime, 0);
    EXPECT_FLOAT_EQ(Named("a")->endtime, 7.5f);
    EXPECT_FLOAT_EQ(Named("a")->duration, 7.5f);
    EXPECT_FLOAT_EQ(Named("b")->starttime, 7.5f);
    EXPECT_FLOAT_EQ(Named("b")->endtime, 8.5f);
    EXPECT_FLOAT_EQ(Named("b")->duration, 1);
    // A child no part names keeps its own times.
    EXPECT_FLOAT_EQ(Named("c")->starttime, 50);
    // The part lines count as read, so none is reported as unread.
    EXPECT_EQ(m_demo.GetUnreadLines().Count(), 0);
}

TEST_F(DemoSystemTest, TimedChainPartLineTooShortIsALocatedError) {
    CCaptureSink log;
    EXPECT_THROW(Build("timedchain {\n  name tc\n  fx {\n    name a\n  }\n  part a 3\n}\n"), CScriptError);
    EXPECT_TRUE(log.Contains("show.txt:6: CContainer::ReadVars error: 'part' needs 4 values after the keyword, the line has 2 "
                             "(in effect 'timedchain' named 'tc')"))
        << log.Text();
}

TEST_F(DemoSystemTest, LookupsWithAndWithoutADot) {
    ASSERT_TRUE(Build("fx {\n  name tex\n  main 42\n  passive\n}\n"
                      "fx {\n  name plain\n}\n"));
    Frame(1500);
    CVariant v;
    // A look-up without a dot reads the value published under the empty name: 42 from "main".
    EXPECT_TRUE(m_demo.LookupValue("tex", v));
    EXPECT_EQ(v.ToInt(), 42);
    EXPECT_EQ(m_demo.LookupValue("tex").ToInt(), 42);
    // Nothing published under the empty name.
    EXPECT_FALSE(m_demo.LookupValue("plain", v));
    EXPECT_TRUE(m_demo.LookupValue("plain.localtime", v));
    EXPECT_FLOAT_EQ(v.ToFloat(), 1.5f);
    // The value name is everything after the first dot.
    EXPECT_FALSE(m_demo.LookupValue("plain.localtime.x", v));
    EXPECT_FALSE(m_demo.LookupValue("nobody.localtime", v));
    EXPECT_FALSE(m_demo.LookupValue("plain.nothing", v));
    EXPECT_EQ(m_demo.LookupValue("nobody").GetKind(), CVariant::kNone);
    // An unnamed effect answers an empty effect name; the root is one.
    EXPECT_TRUE(m_demo.LookupValue(".localtime", v));
    EXPECT_EQ(m_demo.FindEffect("Tex"), -1);
}

TEST_F(DemoSystemTest, NameShadowingFindsTheEffectCreatedFirst) {
    ASSERT_TRUE(Build("group {\n  name x\n  main 1\n  fx {\n    name x\n    main 2\n  }\n}\n"
                      "fx {\n  name x\n  main 3\n}\n"));
    // Children are created before their group, so the inner fx x (main 2) is the first x. It wins
    // over both the group (1) and the later top-level fx (3).
    EXPECT_EQ(m_demo.LookupValue("x").ToInt(), 2);
    EXPECT_STREQ(m_demo.GetEffects()[m_demo.FindEffect("x")]->GetKeyword(), "fx");
}

TEST_F(DemoSystemTest, CreateEffectLogsItsTimeAndSkipsUnknownKeywords) {
    CCaptureSink log;
    CContainer node;
    const char* text = "k 1\n";
    // 4 is the length of "k 1\n".
    NVorn::CMemoryReader reader(text, 4);
    node.Parse(reader, "n.txt");
    CEffect* e = m_demo.CreateEffect("fx", node);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, &m_demo);
    // Creating an effect logs its creation time in ms, on a line that starts with "[DEMOSYS] ".
    EXPECT_TRUE(log.Contains(" ms for fx\n")) << log.Text();
    EXPECT_EQ(log.Text().rfind("[DEMOSYS] ", 0), 0u) << log.Text();
    // Keywords are case-sensitive, and an empty keyword matches nothing. Neither call adds an
    // effect, so the list holds only fx.
    EXPECT_EQ(m_demo.CreateEffect("Group", node), nullptr);
    EXPECT_EQ(m_demo.CreateEffect("", node), nullptr);
    EXPECT_EQ(m_demo.GetEffects().Count(), 1);
}

TEST_F(DemoSystemTest, OtherRegisteredKindsAreNoEffects) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Registers a class that is not an effect, so its keyword is known to the registry but can
        // build no effect.
        NVorn::Register("CNotAnEffect", "notaneffect", []() -> NVorn::CRegistered* { return VORN_NEW(NVorn::CRegistered); });
    }
    ASSERT_TRUE(Build("notaneffect {\n  x 1\n}\n"));
    // The only effect is the root. The block is listed as an unknown effect under its keyword.
    EXPECT_EQ(m_demo.GetEffects().Count(), 1);
    ASSERT_EQ(m_demo.GetUnknownEffects().Count(), 1);
    EXPECT_STREQ(m_demo.GetUnknownEffects()[0].text.CStr(), "notaneffect");
}

TEST_F(DemoSystemTest, UnreadLinesAndUnknownEffectBlocksAreReported) {
    // The comment on each script line gives the reason it is or is not reported. Reading any value
    // of a key marks its line read.
    ASSERT_TRUE(Build("prio 1\n"                 // 1 read by the root group
                      "fx {\n"                   // 2
                      "  name a\n"               // 3
                      "  startime 5\n"           // 4 misspelt: nobody reads it
                      "  main 7\n"               // 5
                      "}\n"                      // 6
                      "pictur {\n"               // 7 no class
                      "  texture x\n"            // 8 inside an unknown block: not listed again
                      "}\n"                      // 9
                      "fx {\n"                   // 10 an empty block is no effect
                      "}\n"                      // 11
                      "fx\n"                     // 12 no block: a parameter nobody reads
                      "group {\n"                // 13
                      "  notaclass {\n"          // 14 no class, nested
                      "    color red\n"          // 15
                      "  }\n"                    // 16
                      "  extra {\n"              // 17 a block nobody reads, listed once
                      "  }\n"                    // 18
                      "  fx {\n"                 // 19
                      "    name b\n"             // 20
                      "    endtime 3 4\n"        // 21 read (extra values are fine)
                      "  }\n"                    // 22
                      "}\n"));                   // 23
    std::string unread;
    for (const CScriptFinding& f : m_demo.GetUnreadLines())
        unread += std::string(f.file.CStr()) + ":" + std::to_string(f.line) + " " + f.text.CStr() + "; ";
    // Unread lines are listed in line order. A block whose keyword has no class is listed only as
    // unknown, and its inner lines are not listed again.
    EXPECT_EQ(unread, "show.txt:4 startime; show.txt:10 fx; show.txt:12 fx; show.txt:17 extra; ");
    std::string unknown;
    for (const CScriptFinding& f : m_demo.GetUnknownEffects()) unknown += std::to_string(f.line) + " " + f.text.CStr() + "; ";
    EXPECT_EQ(unknown, "7 pictur; 14 notaclass; ");
}

TEST_F(DemoSystemTest, VariantTypeErrorNamesEffectNameAndKey) {
    CCaptureSink log;
    try {
        Build("group {\n  name outer\n  fx {\n    name intro\n    prio fast\n  }\n}\n");
        FAIL() << "no error";
    } catch (const CScriptError& e) {
        // The thrown error carries the innermost effect's keyword and name, not the enclosing
        // group's.
        EXPECT_STREQ(e.Text(), "Variant type error");
        EXPECT_EQ(std::string(e.effect.CStr()), "fx");
        EXPECT_EQ(std::string(e.effectName.CStr()), "intro");
    }
    std::string text = log.Text();
    // The log line gives the file, the line of "prio fast", the key, the kind of value it wants
    // and what the line gives.
    EXPECT_NE(text.find("SCRIPT: show.txt:5: Variant type error: key 'prio' wants an integer, the line gives a word or "
                        "string (in effect 'fx' named 'intro')\n"),
              std::string::npos)
        << text;
    // Logged once, by the innermost effect.
    EXPECT_EQ(text.find("Variant type error"), text.rfind("Variant type error"));
}

TEST_F(DemoSystemTest, PaletteLookups) {
    m_demo.AddColor("sky", 0.2f, 0.4f, 1, 1);
    // The first colour added under a name is kept, so the second "sky" (red) is not what later
    // look-ups of "sky" return.
    m_demo.AddColor("sky", 1, 0, 0, 1);
    CVector4 c = m_demo.LookupColor("sky", nullptr, 0, 1, 0, 1);
    EXPECT_FLOAT_EQ(c.x, 0.2f);
    // An unknown palette name returns the given default (0, 1, 0, 1), so y is 1.
    c = m_demo.LookupColor("sea", nullptr, 0, 1, 0, 1);
    EXPECT_FLOAT_EQ(c.y, 1.0f);
    CContainer root;
    const char* text = "n {\n  color sky\n  other nothing\n}\n";
    NVorn::CMemoryReader reader(text, static_cast<int>(strlen(text)));
    root.Parse(reader, "p.txt");
    CContainer* node = root.GetChild(0);
    // With a node, the key's word on the node ("sky") names the palette entry: z is 1.
    c = m_demo.LookupColor("color", node, 0, 1, 0, 1);
    EXPECT_FLOAT_EQ(c.z, 1.0f);
    // "nothing" is not in the palette and "absent" is not on the node, so both return the default,
    // including its alpha.
    c = m_demo.LookupColor("other", node, 0, 1, 0, 0.5f);
    EXPECT_FLOAT_EQ(c.w, 0.5f);
    c = m_demo.LookupColor("absent", node, 0, 1, 0, 0.25f);
    EXPECT_FLOAT_EQ(c.w, 0.25f);
}

TEST_F(DemoSystemTest, FrameStartsTheClockOnceAndHooksRunInTheirPlaces) {
    CTraceHooks hooks;
    m_demo.SetHooks(&hooks);
    ASSERT_TRUE(Build("fx {\n  name a\n}\n"));
    EXPECT_FALSE(m_demo.IsStarted());
    g_trace.clear();
    Frame(250);
    Frame(500);
    // Two frames but a single Start call, made on the first frame.
    EXPECT_EQ(m_clock.starts, 1);
    EXPECT_TRUE(m_demo.IsStarted());
    EXPECT_FLOAT_EQ(m_demo.GetShowTime(), 0.5f);
    // On each frame the update hook runs before the effects update and the render hook after they
    // render.
    std::vector<std::string> want = {"hook update", "update a", "render a", "hook render",
                                     "hook update", "update a", "render a", "hook render"};
    EXPECT_EQ(g_trace, want);
    // A seek in the update hook moves this frame's show time.
    hooks.seekBy = 10;
    m_clock.ms = 1000;
    m_demo.Update();
    EXPECT_FLOAT_EQ(m_demo.GetShowTime(), 10.5f);
    EXPECT_FLOAT_EQ(Named("a")->localtime, 10.5f);
    // PrintInfo draws through the hooks; a group indents its active children.
    float y = 0;
    // Each printed line moves y down 8: the root and a give 16. a's line, the second, is indented
    // to x 32 and shows local time, amount, keyword and name.
    m_demo.GetRoot()->PrintInfo(y, 0);
    EXPECT_FLOAT_EQ(y, 16);
    ASSERT_EQ(hooks.lines.size(), 2u);
    EXPECT_EQ(hooks.lines[1], "32,8 10.50 0.00 fx         a\n");
    m_demo.SetHooks(nullptr);
}

TEST_F(DemoSystemTest, ViewMatrixIsKept) {
    CMatrix4 m = CMatrix4::Translation(1, 2, 3);
    m_demo.SetViewMatrix(m);
    // Index 13 holds the translation's y, 2, so the matrix is returned as set.
    EXPECT_FLOAT_EQ(m_demo.GetViewMatrix()[13], 2.0f);
}

// The sound is the player's to start: Load runs the hooks, then the script.
TEST_F(DemoSystemTest, LoadRunsTheHooksThenTheScript) {
    // The script is written to the working directory and removed after loading.
    const char* path = "test_effect_timeline_script.txt";
    {
        std::ofstream f(path);
        f << "fx {\n  name a\n}\n";
    }
    CTraceHooks hooks;
    m_demo.SetHooks(&hooks);
    ASSERT_TRUE(m_demo.Load(path));
    // The load hook runs before the script builds anything: it sees 0 effects, and "init a"
    // follows it.
    std::vector<std::string> want = {"hook load 0", "init a"};
    EXPECT_EQ(g_trace, want);
    EXPECT_TRUE(m_demo.GetLoadError().IsEmpty());
    std::remove(path);
    m_demo.SetHooks(nullptr);

    CCaptureSink log;
    CDemoSystem other;
    // A missing script makes LoadScript return false. It logs the path and leaves a load error in
    // the form "path: cannot open the script".
    EXPECT_FALSE(other.LoadScript("no/such/script.txt"));
    EXPECT_TRUE(log.Contains("[DEMOSYS] Cannot open script 'no/such/script.txt'")) << log.Text();
    EXPECT_STREQ(other.GetLoadError().CStr(), "no/such/script.txt: cannot open the script");
}

TEST_F(DemoSystemTest, ParseErrorReachesTheCallerWithItsLocation) {
    const char* path = "test_effect_timeline_bad.txt";
    {
        std::ofstream f(path);
        f << "fx {\n  speed 1.2.3\n}\n";
    }
    CCaptureSink log;
    // A parse error is thrown as NVorn::CError and also kept as the load error with file, line and
    // column. Column 12 of "  speed 1.2.3" is the second dot.
    EXPECT_THROW(m_demo.LoadScript(path), NVorn::CError);
    EXPECT_EQ(std::string(m_demo.GetLoadError().CStr()), std::string(path) + ":2:12: error: unexpected '.' in a number");
    std::remove(path);
}
