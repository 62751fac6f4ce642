// filewatch.cpp - the process-wide list of files the show opened, and the
// poll that finds the ones that changed.
// Depends on: the engine's file streams, log, POSIX stat.
#include "player/filewatch.h"

#include <vorn/base/log.h>
#include <vorn/func/filestream.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

// Paths reported by the open observer (any thread) since the last poll.
std::mutex g_lock;
std::vector<std::string>* g_paths = nullptr; // never freed: outlives exit handlers
// Index of the first recorded path not yet taken into m_entries; being global, a path taken by one
// CFileWatch is not offered to another.
size_t g_taken = 0;                           // how many the watch has seen

// The n >= m test keeps text + n - m inside the string: "a.bin" against ".bin" compares from
// offset 1.
bool EndsWith(const char* text, const char* tail) {
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && !strcmp(text + n - m, tail);
}

// Adapter with the plain function signature the file-open observer takes, forwarding every opened
// name to Add.
void OnFileOpen(const char* name) { CFileWatch::Add(name); }

} // namespace

void CFileWatch::StartRecording() { NVorn::SetFileOpenObserver(&OnFileOpen); }

void CFileWatch::StopRecording() { NVorn::SetFileOpenObserver(nullptr); }

// Decided by suffix alone, so any file ending in ".bin" or ".linemesh" is left out, whoever wrote
// it.
bool CFileWatch::IsCache(const char* path) { return EndsWith(path, ".bin") || EndsWith(path, ".linemesh"); }

void CFileWatch::Add(const char* path) {
    // Null, empty and cache names are dropped before the lock is taken; the vector is created on
    // first use and duplicates are found by a linear scan.
    if (!path || !*path || IsCache(path)) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_paths) g_paths = new std::vector<std::string>();
    for (const std::string& p : *g_paths) {
        if (p == path) return;
    }
    g_paths->push_back(path);
}

CFileWatch::SIdentity CFileWatch::Identify(const std::string& path) {
    SIdentity id;
    struct stat info;
    // A failed stat leaves the default identity, so a missing file reads as exists false with all
    // fields zero.
    if (stat(path.c_str(), &info) != 0) return id;
    id.exists = true;
    id.inode = static_cast<unsigned long long>(info.st_ino);
    id.size = static_cast<long long>(info.st_size);
    // Nanoseconds in one number: 2 s and 500 ns give 2000000500.
    id.mtimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return id;
}

void CFileWatch::TakeNewPaths() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_paths) return;
    for (; g_taken < g_paths->size(); ++g_taken) {
        SEntry e;
        e.path = (*g_paths)[g_taken];
        // The identity at take time is the base line, so a newly watched file is reported only
        // when it changes after this.
        e.known = Identify(e.path);
        m_entries.push_back(e);
    }
}

void CFileWatch::Settle() {
    TakeNewPaths();
    for (SEntry& e : m_entries) {
        e.known = Identify(e.path);
        e.hasPending = false;
    }
}

bool CFileWatch::Poll(double now, std::vector<std::string>& changed) {
    changed.clear();
    // m_lastPoll starts at -1e9, so the first call always polls.
    if (now - m_lastPoll < kPollSeconds) return false;
    m_lastPoll = now;
    TakeNewPaths();
    for (SEntry& e : m_entries) {
        SIdentity current = Identify(e.path);
        if (current == e.known) {
            e.hasPending = false;
        } else if (!current.exists) {
            // Deleted, perhaps to be written again: wait for it.
            e.hasPending = false;
        } else if (e.hasPending && current == e.pending) {
            e.known = current;
            e.hasPending = false;
            changed.push_back(e.path);
        } else {
            e.pending = current;
            e.hasPending = true;
        }
    }
    return !changed.empty();
}

int CFileWatch::GetCount() const { return static_cast<int>(m_entries.size()); }

void DropCachesOf(const char* sourcePath) {
    static const char* const kSuffixes[] = {".bin", ".linemesh"};
    for (const char* suffix : kSuffixes) {
        std::string cache = std::string(sourcePath) + suffix;
        // remove returns 0 only for a cache it actually deleted, so one line is logged per deleted
        // cache; "scene.obj" gives "scene.obj.bin".
        if (remove(cache.c_str()) == 0) NVorn::LogF("[RELOAD] '%s' changed: its cache '%s' will be rewritten\n", sourcePath, cache.c_str());
    }
}
