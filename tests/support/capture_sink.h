// capture_sink.h - a log sink that keeps everything logged while it lives,
// for tests that check log lines.
#pragma once

#include <vorn/base/log.h>

#include <mutex>
#include <string>

class CCaptureSink : public NVorn::CLogSink {
public:
    CCaptureSink() { NVorn::AddLogSink(this); }
    ~CCaptureSink() override { NVorn::RemoveLogSink(this); }
    void Write(const char* text) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_text += text;
    }
    std::string Text() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_text;
    }
    bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }
    void Clear() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_text.clear();
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};
