// filewatch.h - the files a show reads, and which of them changed on disk.
//
// Every file a CFileReader tries to open while recording is on (the script,
// its includes, shaders, images, objects, scenes, meshes, animations, MIDI)
// joins one process-wide list; the player's caches are left out, since the
// player rewrites them itself. A poll, at most every kPollSeconds of wall
// time, compares each file's identity (existence, inode, size, modification
// time) with what it was: a change is reported once it held still for one
// poll, so a file being written is not taken for a finished one, and a file
// that is missing (deleted for a moment by an editor that recreates it) is
// waited for. No thread: the frame loop polls, about 100 stat calls a tenth
// of a second for a big show.
// Depends on: the engine's file streams (open observer), POSIX stat.
#pragma once

#include <string>
#include <vector>

class CFileWatch {
public:
    static constexpr double kPollSeconds = 0.1;

    // Recording on: files opened from now on are watched. Off stops adding.
    static void StartRecording();
    static void StopRecording();
    // Adds one path by hand (the script, which is read before recording may
    // start). Duplicates are ignored.
    static void Add(const char* path);
    // True for the names of the player's own caches (".bin", ".linemesh").
    static bool IsCache(const char* path);

    // Takes the current identity of every watched file as the base line.
    void Settle();
    // Polls when kPollSeconds passed since the last poll (now: seconds on
    // any steady clock); fills changed with the files whose change settled
    // and returns whether there are any.
    bool Poll(double now, std::vector<std::string>& changed);
    int GetCount() const;

private:
    struct SIdentity {
        bool exists = false;
        unsigned long long inode = 0;
        long long size = 0;
        long long mtimeNs = 0;
        bool operator==(const SIdentity& o) const {
            return exists == o.exists && inode == o.inode && size == o.size && mtimeNs == o.mtimeNs;
        }
    };
    struct SEntry {
        std::string path;
        SIdentity known;
        SIdentity pending;
        bool hasPending = false;
    };
    static SIdentity Identify(const std::string& path);
    void TakeNewPaths();

    std::vector<SEntry> m_entries;
    double m_lastPoll = -1e9;
};

// Removes the caches the player made from a source file that changed (the
// model cache "<file>.bin", the line-mesh cache "<file>.linemesh"), so that
// the next load rewrites them from the new file; logs one line per file.
void DropCachesOf(const char* sourcePath);
