// musicclock.cpp - the soundtrack as the show clock, and the sound start-up.
// Depends on: the sound module (streams).
#include "player/musicclock.h"

#include "sound/sound.h"

const char* const CMusicClock::kSoundtrack = "data/sound/vello_soundtrack-rc5_q5.ogg";

CMusicClock::CMusicClock(const char* path) : m_path(path) {}

CMusicClock::~CMusicClock() {
    if (m_stream) Sound::CloseStream(m_stream);
}

void CMusicClock::Start() {
    if (m_stream) return;
    m_stream = Sound::OpenStream(m_path.CStr());
    Sound::PlayStream(m_stream);
}

int CMusicClock::GetTimeMs() { return m_stream ? Sound::GetStreamTime(m_stream) : 0; }

void CMusicClock::SetTimeMs(int ms) {
    if (m_stream) Sound::SetStreamTime(m_stream, ms);
}

void CMusicClock::SetPaused(bool paused) {
    if (!m_stream) return;
    if (paused) {
        Sound::PauseStream(m_stream);
        return;
    }
    // The decoder ran ahead of what was heard by the device's buffer: it
    // restarts exactly where the clock stopped.
    Sound::SetStreamTime(m_stream, Sound::GetStreamTime(m_stream));
    Sound::PlayStream(m_stream);
}

int CMusicClock::GetLengthMs() { return m_stream ? Sound::GetStreamLength(m_stream) : 0; }

bool StartSound(bool openDevice) { return Sound::Init(44100, 32, openDevice); }
