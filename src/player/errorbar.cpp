// errorbar.cpp - collecting problems, and the bar that shows them.
// Depends on: problem channel, log, the device.
#include "player/errorbar.h"

#include "gfx/ogldevice.h"

#include <vorn/base/log.h>

#include <GL/glew.h>

namespace {

// Vertical step between text rows and the bar's height per line; with 8 more units of margin,
// three lines on a 480-high frame put the bar's top at 480 - 36 - 8 = 436.
const int kLineHeight = 12;
const int kMaxColumns = 104; // 6 units a glyph across 640
// Fill colour of the bar, as red, green and blue for glColor3f.
const float kBarColor[3] = {0.45f, 0.04f, 0.04f};

} // namespace

// The SProblem only borrows c_str pointers from this record's own strings, which stay alive for
// the whole call; the text is formatted into a stack buffer and returned as a std::string.
std::string CProblemRecord::Located() const {
    NVorn::SProblem p{severity, file.c_str(), line, column, message.c_str()};
    char text[1200];
    return NVorn::FormatProblem(p, text, sizeof(text));
}

// The m_listening flag keeps a second Listen from registering this sink twice, and lets Stop,
// which the destructor also calls, do nothing when the list never listened.
void CProblemList::Listen() {
    if (m_listening) return;
    NVorn::AddProblemSink(this);
    m_listening = true;
}

void CProblemList::Stop() {
    if (!m_listening) return;
    NVorn::RemoveProblemSink(this);
    m_listening = false;
}

// Null file or message pointers become empty strings, so every record holds valid strings.
void CProblemList::OnProblem(const NVorn::SProblem& problem) {
    CProblemRecord r;
    r.severity = problem.severity;
    r.file = problem.file ? problem.file : "";
    r.line = problem.line;
    r.column = problem.column;
    r.message = problem.message ? problem.message : "";
    m_problems.push_back(r);
}

void CProblemList::Add(const CProblemRecord& record) { m_problems.push_back(record); }

// Counts records whose severity compares at or above the given one, so the enum's order decides
// which severities are included.
int CProblemList::CountAtLeast(NVorn::ESeverity severity) const {
    int n = 0;
    for (const CProblemRecord& r : m_problems) n += r.severity >= severity ? 1 : 0;
    return n;
}

void CErrorBar::Show(const std::vector<std::string>& lines) {
    m_lines.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
        // When the input holds more than kMaxLines, the last slot (index kMaxLines - 1) is spent
        // on a count of the rest: with 10 input lines, five are shown and then "... and 5 more
        // (see the log)". Exactly kMaxLines lines are all shown.
        if (static_cast<int>(m_lines.size()) == kMaxLines - 1 && lines.size() > static_cast<size_t>(kMaxLines)) {
            m_lines.push_back("... and " + std::to_string(lines.size() - i) + " more (see the log)");
            break;
        }
        std::string line = lines[i];
        // The font has glyphs for bytes only; a control character or a line
        // end in a message must not break the bar's layout.
        for (char& c : line) {
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        }
        // A line longer than kMaxColumns keeps its first 101 bytes plus "...", 104 in all.
        if (line.size() > static_cast<size_t>(kMaxColumns)) line = line.substr(0, kMaxColumns - 3) + "...";
        m_lines.push_back(line);
    }
    // Logs the stored lines, cleaned and cut, so the log repeats exactly what the bar shows,
    // including the count line.
    for (const std::string& line : m_lines) NVorn::LogFAt(NVorn::ELogLevel::Warning, "[ERRORBAR] %s\n", line.c_str());
}

void CErrorBar::Draw(const CTexture* font, int width, int height) const {
    if (m_lines.empty()) return;
    float top = static_cast<float>(height - static_cast<int>(m_lines.size()) * kLineHeight - 8);
    g_device->Begin2D(static_cast<float>(width), static_cast<float>(height));
    // The pushed bits cover the enable flags and colour changed below, so Print draws the text
    // with the state the caller had.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glUseProgramObjectARB(0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glColor3f(kBarColor[0], kBarColor[1], kBarColor[2]);
    glBegin(GL_QUADS);
    glVertex3f(0, top, -1);
    glVertex3f(static_cast<float>(width), top, -1);
    glVertex3f(static_cast<float>(width), static_cast<float>(height), -1);
    glVertex3f(0, static_cast<float>(height), -1);
    glEnd();
    glPopAttrib();
    if (font) {
        float y = top + 2;
        for (const std::string& line : m_lines) {
            // The glyph cell is 16 units tall with the letter in its upper part.
            g_device->Print(font, 8, y, "%s", line.c_str());
            y += kLineHeight;
        }
    }
    g_device->End2D();
}
