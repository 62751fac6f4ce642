// overlay.cpp - the F1 overlay: per-effect timings and the frame graph.
// Depends on: demo system, effect group, device, GL (timestamp queries),
// transport, log, sys (counter).
#include "player/overlay.h"

#include "effects/effect_group.h"
#include "gfx/ogldevice.h"
#include "player/transport.h"

#include <vorn/base/log.h>
#include <vorn/base/sys.h>

#include <GL/glew.h>

#include <cstring>
#include <string>

namespace {

// Size of the ring of frame times. Zero entries mark slots never filled, and both the graph and
// the mean stop at the first one.
const int kGraphFrames = 1024;
// The frame time drawn at full graph height. Longer frames are capped there.
const float kGraphMaxMs = 50.0f;

void FillRect(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
    // Draws a flat-coloured quad in immediate mode at z -1, in the 2D space Draw sets up.
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, -1);
    glVertex3f(x1, y0, -1);
    glVertex3f(x1, y1, -1);
    glVertex3f(x0, y1, -1);
    glEnd();
}

} // namespace

// Every history slot starts at 0, which is read as empty.
COverlay::COverlay() : m_frameTimes(kGraphFrames, 0.0f) {}

COverlay::~COverlay() {
    // m_allQueries holds every query name ever generated, free or in flight. The pointer check
    // skips deletion when the GL entry point was never loaded.
    if (!m_allQueries.empty() && glDeleteQueries) glDeleteQueries(static_cast<GLsizei>(m_allQueries.size()), m_allQueries.data());
}

namespace {

// Lines of the tree PrintInfo draws: the effect and, for a group, its
// active children's trees.
int TreeLines(CEffect& effect) {
    // One line for the effect plus the lines of each active child, recursively. Draw uses this at
    // 8 pixels a line to size the shade.
    int lines = 1;
    if (CEffect_Group* group = dynamic_cast<CEffect_Group*>(&effect)) {
        for (int i = 0; i < group->GetActive().Count(); ++i) lines += TreeLines(*group->GetActive()[i]);
    }
    return lines;
}

// "name (keyword)" of every effect active in the last frame, depth first.
void ListActive(CEffect& effect, std::string& out, int& count) {
    // Only groups have children. The root itself is never listed, just its descendants; the shared
    // count puts ", " before every entry but the first.
    CEffect_Group* group = dynamic_cast<CEffect_Group*>(&effect);
    if (!group) return;
    for (int i = 0; i < group->GetActive().Count(); ++i) {
        CEffect* child = group->GetActive()[i];
        out += count++ ? ", " : "";
        out += child->name.IsEmpty() ? "(unnamed)" : child->name.CStr();
        out += std::string(" (") + child->GetKeyword() + ")";
        ListActive(*child, out, count);
    }
}

} // namespace

void COverlay::SetOn(CDemoSystem& demo, bool on) {
    m_on = on;
    // While on, the overlay is the demo system's profiler and receives the Begin/End Update and
    // Render calls below.
    demo.SetProfiler(on ? this : nullptr);
    if (on) {
        // GPU timing needs timestamp queries from ARB_timer_query or GL 3.3.
        m_haveQueries = GLEW_ARB_timer_query || GLEW_VERSION_3_3;
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        bool software = renderer && (strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe") || strstr(renderer, "Software"));
        // On a software renderer, GPU time is sampled only every kSoftwareGpuEvery frames, one
        // effect at a time (see BeginFrame). Otherwise it is sampled every frame.
        m_gpuEvery = software ? kSoftwareGpuEvery : 1;
        m_windowStart = NVorn::GetCounter();
        m_windowFrames = 0;
    } else {
        // Queries still in flight are dropped unread.
        for (std::vector<SQueryPair>& frame : m_frames) {
            for (const SQueryPair& p : frame) {
                m_freeQueries.push_back(p.begin);
                m_freeQueries.push_back(p.end);
            }
            frame.clear();
        }
        m_window.clear();
        m_shown.clear();
    }
    // Depths reset in both directions, so the next frame's nesting starts from zero.
    m_depth = 0;
    m_renderDepth = 0;
    if (!on) {
        NVorn::Log("[OVERLAY] off\n");
        return;
    }
    std::string active;
    int count = 0;
    if (demo.GetRoot()) ListActive(*demo.GetRoot(), active, count);
    NVorn::LogF("[OVERLAY] on at %.3f s; %d active: %s\n", static_cast<double>(demo.GetShowTime()), count, active.c_str());
}

void COverlay::HandleKeys(CDemoSystem& demo, bool f1Pressed) {
    if (f1Pressed) SetOn(demo, !m_on);
}

void COverlay::Forget() {
    // Every slot is read without waiting. Results already there go into m_window, which is then
    // cleared along with m_shown, and every query name returns to the free list. Afterwards no
    // timing keyed by an effect pointer remains.
    for (int i = 0; i < kQueryLag; ++i) ReadQueries(i, false);
    m_window.clear();
    m_shown.clear();
}

void COverlay::AddFrame(double seconds) {
    // Keeps a running sum of the ring: the value about to be overwritten leaves it and the new one
    // enters. At m_frameNext 1023 the index then wraps to 0.
    m_graphTotal += seconds - m_frameTimes[m_frameNext];
    m_frameTimes[m_frameNext] = static_cast<float>(seconds);
    m_frameNext = (m_frameNext + 1) % kGraphFrames;
}

unsigned COverlay::TakeQuery() {
    // Names are reused from the free list. A new one is generated only when the list is empty, and
    // it is recorded for deletion in the destructor.
    if (m_freeQueries.empty()) {
        GLuint q = 0;
        glGenQueries(1, &q);
        m_allQueries.push_back(q);
        return q;
    }
    unsigned q = m_freeQueries.back();
    m_freeQueries.pop_back();
    return q;
}

// Results that are not there by the time their slot comes round again are
// dropped: waiting for them would stall the frame the overlay measures.
void COverlay::ReadQueries(int slot, bool wait) {
    // This slot holds the pairs issued kQueryLag frames ago.
    std::vector<SQueryPair>& pairs = m_frames[slot];
    if (pairs.empty()) return;
    GLint available = 0;
    // The last pair's end timestamp was issued last, so its availability stands for the whole
    // slot.
    glGetQueryObjectiv(pairs.back().end, GL_QUERY_RESULT_AVAILABLE, &available);
    if (available || wait) {
        for (const SQueryPair& p : pairs) {
            GLuint64 begin = 0, end = 0;
            glGetQueryObjectui64v(p.begin, GL_QUERY_RESULT, &begin);
            glGetQueryObjectui64v(p.end, GL_QUERY_RESULT, &end);
            SAccum& a = m_window[p.effect];
            // Converts nanoseconds to milliseconds. A pair whose end does not exceed its begin
            // adds 0 but still counts as a sample.
            a.gpuRender += end > begin ? static_cast<double>(end - begin) * 1e-6 : 0.0;
            a.gpuCount += 1;
        }
    }
    // Read or dropped, every name goes back to the free list, so the pool does not grow with
    // unread queries.
    for (const SQueryPair& p : pairs) {
        m_freeQueries.push_back(p.begin);
        m_freeQueries.push_back(p.end);
    }
    pairs.clear();
}

void COverlay::BeginFrame() {
    if (!m_on) return;
    // The slot about to be refilled is read first, which frees its names. Results not yet
    // available after kQueryLag frames are dropped.
    m_slot = (m_slot + 1) % kQueryLag;
    if (m_haveQueries) ReadQueries(m_slot, false);
    // The next effects in turn; back to the first after the last.
    if (m_renderIndex > 0) m_lastRenderCount = m_renderIndex;
    ++m_frameNumber;
    // Example with m_gpuCount 4 and 10 renders last frame: m_gpuFirst goes 0, 4, 8, then 12 wraps
    // to 0. Each effect then gets a GPU sample every third sampled frame. With m_gpuEvery above 1,
    // only every m_gpuEvery-th frame is sampled, one effect each time.
    bool sampled = m_frameNumber % m_gpuEvery == 0;
    if (sampled) {
        m_gpuFirst += m_gpuCount;
        if (m_gpuFirst >= m_lastRenderCount) m_gpuFirst = 0;
        m_gpuCount = m_gpuEvery == 1 ? kGpuPerFrame : 1;
    } else {
        m_gpuCount = 0;
    }
    m_renderIndex = 0;
    m_depth = 0;
    m_renderDepth = 0;
    ++m_windowFrames;
    uint64_t now = NVorn::GetCounter();
    // The shown averages refresh only after a full second of counter time has passed.
    if (NVorn::CounterSeconds(m_windowStart, now) < 1.0) return;
    // The averages of the second that ended: milliseconds per frame.
    m_shown.clear();
    for (const auto& entry : m_window) {
        STimes t;
        // CPU totals are divided by all frames in the window, so an effect active in half of them
        // shows half its per-frame cost. GPU totals are divided by their own sample count, and -1
        // means no sample arrived.
        t.cpuUpdate = entry.second.cpuUpdate / m_windowFrames;
        t.cpuRender = entry.second.cpuRender / m_windowFrames;
        t.gpuRender = entry.second.gpuCount ? entry.second.gpuRender / entry.second.gpuCount : -1;
        m_shown[entry.first] = t;
    }
    m_window.clear();
    m_windowFrames = 0;
    m_windowStart = now;
}

void COverlay::BeginUpdate(CEffect&) {
    // Start counters stack by nesting depth, since a group's update encloses its children's, so a
    // parent's time includes its children. Beyond kMaxDepth the depth still counts so ends match,
    // but nothing is timed.
    if (m_depth < kMaxDepth) m_stack[m_depth] = NVorn::GetCounter();
    ++m_depth;
}

void COverlay::EndUpdate(CEffect& effect) {
    // Depth comes back down before the range check. An unmatched end would go negative and is
    // clamped to 0.
    --m_depth;
    if (m_depth < 0 || m_depth >= kMaxDepth) {
        if (m_depth < 0) m_depth = 0;
        return;
    }
    // Converts counter seconds to milliseconds and sums them per effect pointer over the window.
    m_window[&effect].cpuUpdate += NVorn::CounterSeconds(m_stack[m_depth], NVorn::GetCounter()) * 1000.0;
}

void COverlay::BeginRender(CEffect&) {
    if (m_depth < kMaxDepth) {
        m_stack[m_depth] = NVorn::GetCounter();
        // 0 tells EndRender that no begin timestamp was taken, since generated query names are
        // nonzero.
        m_openBegin[m_depth] = 0;
        // Renders are numbered in call order each frame. Only those inside [m_gpuFirst, m_gpuFirst
        // + m_gpuCount) get GPU timestamps.
        int index = m_renderIndex++;
        if (m_haveQueries && index >= m_gpuFirst && index < m_gpuFirst + m_gpuCount) {
            unsigned q = TakeQuery();
            glQueryCounter(q, GL_TIMESTAMP);
            m_openBegin[m_depth] = q;
        }
    }
    ++m_depth;
}

void COverlay::EndRender(CEffect& effect) {
    --m_depth;
    if (m_depth < 0 || m_depth >= kMaxDepth) {
        if (m_depth < 0) m_depth = 0;
        return;
    }
    m_window[&effect].cpuRender += NVorn::CounterSeconds(m_stack[m_depth], NVorn::GetCounter()) * 1000.0;
    // A pair is completed only if BeginRender opened one at this depth. It joins the current slot
    // and is read when that slot comes round again kQueryLag frames later.
    if (m_openBegin[m_depth]) {
        unsigned q = TakeQuery();
        glQueryCounter(q, GL_TIMESTAMP);
        m_frames[m_slot].push_back(SQueryPair{&effect, m_openBegin[m_depth], q});
    }
}

COverlay::STimes COverlay::GetTimes(const CEffect* effect) const {
    auto found = m_shown.find(effect);
    // An effect missing from the last second's averages gets a default STimes. PrintInfo prints
    // times only when cpuUpdate is not negative.
    return found == m_shown.end() ? STimes() : found->second;
}

// One PrintInfo line of the tree, with the effect's timings after it.
void COverlay::PrintInfo(CEffect& effect, const char* text, int x, float y) {
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    // The effect's text has its trailing newlines and spaces trimmed first, so the timings follow
    // on the same line.
    STimes t = GetTimes(&effect);
    char times[96] = "";
    if (t.cpuUpdate >= 0) {
        if (t.gpuRender >= 0) snprintf(times, sizeof(times), "  cpu %.2f+%.2f gpu %.2f ms", t.cpuUpdate, t.cpuRender, t.gpuRender);
        else snprintf(times, sizeof(times), "  cpu %.2f+%.2f ms", t.cpuUpdate, t.cpuRender);
    }
    // Draw sets m_font before it installs the overlay as hooks. Without a font, nothing is
    // printed.
    if (m_font) g_device->Print(m_font, static_cast<float>(x), y, "%s%s", line.c_str(), times);
}

void COverlay::DrawGraph(float x, float y, float width, float height) {
    FillRect(x, y, x + width, y + height, 0, 0, 0, 0.6f);
    // Guides at 60 and 30 frames a second.
    float y60 = y + height - height * (16.7f / kGraphMaxMs);
    float y30 = y + height - height * (33.3f / kGraphMaxMs);
    FillRect(x, y60, x + width, y60 + 1, 0.2f, 0.6f, 0.2f, 0.8f);
    FillRect(x, y30, x + width, y30 + 1, 0.6f, 0.5f, 0.1f, 0.8f);
    // Newest at the right, one pixel a frame, back at most kGraphSeconds.
    glColor4f(1, 1, 1, 0.9f);
    glBegin(GL_LINES);
    double covered = 0;
    for (int i = 0; i < static_cast<int>(width); ++i) {
        // Adding 2 × kGraphFrames keeps the index non-negative for any i below the width. i 0 is
        // the newest frame.
        int index = (m_frameNext - 1 - i + kGraphFrames * 2) % kGraphFrames;
        float seconds = m_frameTimes[index];
        // Stops at an empty slot, or once the frames drawn so far cover kGraphSeconds.
        if (seconds <= 0 || covered > kGraphSeconds) break;
        covered += seconds;
        float ms = seconds * 1000.0f;
        float h = height * (ms > kGraphMaxMs ? 1.0f : ms / kGraphMaxMs);
        float px = x + width - 1 - static_cast<float>(i);
        glVertex3f(px, y + height, -1);
        glVertex3f(px, y + height - h, -1);
    }
    glEnd();
}

void COverlay::Draw(CDemoSystem& demo, const CTexture* font, const CTransport& transport) {
    if (!m_on) return;
    m_font = font;
    CSize size = g_device->GetSize();
    g_device->Begin2D(static_cast<float>(size.width), static_cast<float>(size.height));
    // The saved state is restored by glPopAttrib before any text is printed. Meanwhile shader,
    // texture, lighting and fog are off, for flat alpha-blended quads.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glUseProgramObjectARB(0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A shade behind the text keeps it readable over any frame.
    float treeBottom = 34.0f + 8.0f * static_cast<float>(demo.GetRoot() ? TreeLines(*demo.GetRoot()) : 0) + 8.0f;
    float shade = treeBottom > 64 ? (treeBottom < size.height ? treeBottom : static_cast<float>(size.height)) : 64;
    FillRect(0, 0, static_cast<float>(size.width), shade, 0, 0, 0, 0.55f);
    // Draws the graph 200 by 48 px, 8 px from the top and from the right edge.
    DrawGraph(static_cast<float>(size.width) - 208, 8, 200, 48);
    glPopAttrib();

    // The last second's mean frame time beside the graph.
    double recent = 0;
    int count = 0;
    // Sums the newest frames until they reach a second or hit an empty slot. With 60 frames of
    // 1/60 s, the mean is about 16.7 ms.
    for (int i = 0; i < kGraphFrames && recent < 1.0; ++i) {
        float s = m_frameTimes[(m_frameNext - 1 - i + kGraphFrames) % kGraphFrames];
        if (s <= 0) break;
        recent += s;
        ++count;
    }
    if (font) {
        char loop[64] = "no loop";
        if (transport.HasLoop())
            snprintf(loop, sizeof(loop), "loop %.2f-%.2f s", transport.GetLoopStart(), transport.GetLoopEnd());
        g_device->Print(font, 8, 6, "show %.2f s%s   %s   frame %.2f ms", static_cast<double>(demo.GetShowTime()),
                        transport.IsPaused() ? " (paused)" : "", loop, count ? recent * 1000.0 / count : 0.0);
        g_device->Print(font, 8, 18, "time amount keyword name  cpu update+render, gpu (ms, 1 s)");
    }
    if (font && demo.GetRoot()) {
        // The tree through the effects' own PrintInfo, which reach the
        // screen through the demo system's hooks: the overlay's, meanwhile.
        CDemoHooks* hooks = demo.GetHooks();
        // While the overlay is the hook, each effect's PrintInfo line reaches COverlay::PrintInfo.
        // The previous hooks, null or not, come back right after.
        demo.SetHooks(this);
        float y = 34;
        demo.GetRoot()->PrintInfo(y, 8);
        demo.SetHooks(hooks);
    }
    g_device->End2D();
}
