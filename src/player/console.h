// console.h - the player's console log sink (standard error), known to the
// modes that change what it shows: -check shows only its findings.
// Depends on: log.
#pragma once

#include <vorn/base/log.h>

// The sink main registered for standard error (null before that).
void SetConsoleSink(NVorn::CLogSink* sink);
NVorn::CLogSink* GetConsoleSink();

// Silences the console for its lifetime unless it shows the whole log (-v);
// the log file still receives everything.
class CQuietConsole {
public:
    CQuietConsole();
    ~CQuietConsole();
    CQuietConsole(const CQuietConsole&) = delete;
    CQuietConsole& operator=(const CQuietConsole&) = delete;

private:
    NVorn::ELogLevel m_was = NVorn::ELogLevel::Verbose;
};
