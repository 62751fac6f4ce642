// console.cpp - the console sink's registration and quiet spells.
#include "player/console.h"

namespace {
NVorn::CLogSink* g_console = nullptr;
}

void SetConsoleSink(NVorn::CLogSink* sink) { g_console = sink; }
NVorn::CLogSink* GetConsoleSink() { return g_console; }

// Silences the console for the object's lifetime unless the console is at Verbose; the destructor
// restores the saved level. Without a registered sink, nothing happens.
CQuietConsole::CQuietConsole() {
    if (!g_console) return;
    m_was = g_console->GetMinLevel();
    if (m_was != NVorn::ELogLevel::Verbose) g_console->SetMinLevel(NVorn::ELogLevel::Silent);
}

CQuietConsole::~CQuietConsole() {
    if (g_console) g_console->SetMinLevel(m_was);
}
