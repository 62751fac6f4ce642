// problem_capture.h - a problem sink that keeps the problems reported while
// it lives, for tests that check what an author is told.
#pragma once

#include <vorn/base/problem.h>

#include <mutex>
#include <string>
#include <vector>

class CProblemCapture : public NVorn::CProblemSink {
public:
    struct CEntry {
        NVorn::ESeverity severity;
        std::string file;
        int line;
        std::string message;
    };

    CProblemCapture() { NVorn::AddProblemSink(this); }
    ~CProblemCapture() override { NVorn::RemoveProblemSink(this); }
    void OnProblem(const NVorn::SProblem& p) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_entries.push_back({p.severity, p.file, p.line, p.message});
    }
    std::vector<CEntry> Entries() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_entries;
    }
    // Every message, one a line, for failure output.
    std::string Text() {
        std::string text;
        for (const CEntry& e : Entries()) text += e.file + ":" + std::to_string(e.line) + ": " + e.message + "\n";
        return text;
    }

private:
    std::mutex m_mutex;
    std::vector<CEntry> m_entries;
};
