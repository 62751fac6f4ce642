// errorbar.h - what went wrong, on screen: a bar over the bottom of the
// frame listing located problems ("file:line:col: error: message") in the
// small font, until it is cleared. CProblemList collects problems from the
// problem channel while it is listening, for the bar or for any report.
// Depends on: the problem channel, the device (drawing only).
#pragma once

#include <vorn/base/problem.h>

#include <string>
#include <vector>

struct CTexture;

// A problem with its texts owned (the channel's strings live only during
// the call).
struct CProblemRecord {
    NVorn::ESeverity severity = NVorn::ESeverity::Error;
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;
    // "file:line:col: severity: message", parts that are 0 or empty left out.
    std::string Located() const;
};

// Listens on the problem channel from Listen until Stop (or destruction).
class CProblemList : public NVorn::CProblemSink {
public:
    ~CProblemList() override { Stop(); }
    void Listen();
    void Stop();
    void OnProblem(const NVorn::SProblem& problem) override;
    // Adds a problem found outside the channel (a raised script error).
    void Add(const CProblemRecord& record);
    const std::vector<CProblemRecord>& Get() const { return m_problems; }
    int CountAtLeast(NVorn::ESeverity severity) const;
    void Clear() { m_problems.clear(); }

private:
    std::vector<CProblemRecord> m_problems;
    bool m_listening = false;
};

class CErrorBar {
public:
    static const int kMaxLines = 6;

    // Shows these lines from now on (the first kMaxLines; a last line counts
    // the rest) and logs each as "[ERRORBAR] <line>".
    void Show(const std::vector<std::string>& lines);
    void Clear() { m_lines.clear(); }
    bool IsShown() const { return !m_lines.empty(); }
    const std::vector<std::string>& GetLines() const { return m_lines; }

    // Draws the bar over the bottom of a frame of width x height in its 2D
    // screen space; nothing when empty. The font may be null (the bar alone
    // still says that something is wrong).
    void Draw(const CTexture* font, int width, int height) const;

private:
    std::vector<std::string> m_lines;
};
