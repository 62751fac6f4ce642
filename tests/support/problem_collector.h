// problem_collector.h - a problem sink that keeps every problem reported
// while it lives, for tests that check what a reader or effect reported.
#pragma once

#include <vorn/base/problem.h>

#include <mutex>
#include <string>
#include <vector>

class CProblemCollector : public NVorn::CProblemSink {
public:
    struct SEntry {
        NVorn::ESeverity severity;
        std::string file;
        std::string message;
    };

    CProblemCollector() { NVorn::AddProblemSink(this); }
    ~CProblemCollector() override { NVorn::RemoveProblemSink(this); }
    void OnProblem(const NVorn::SProblem& p) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_entries.push_back({p.severity, p.file ? p.file : "", p.message ? p.message : ""});
    }
    // Problems of at least this severity that name file.
    int CountFor(const std::string& file, NVorn::ESeverity atLeast = NVorn::ESeverity::Error) {
        std::lock_guard<std::mutex> hold(m_mutex);
        int n = 0;
        for (const SEntry& e : m_entries) n += e.file == file && e.severity >= atLeast;
        return n;
    }
    // Every problem as "file: severity: message" lines.
    std::string Text() {
        std::lock_guard<std::mutex> hold(m_mutex);
        std::string text;
        for (const SEntry& e : m_entries)
            text += e.file + ": " + NVorn::SeverityName(e.severity) + ": " + e.message + "\n";
        return text;
    }

private:
    std::mutex m_mutex;
    std::vector<SEntry> m_entries;
};
