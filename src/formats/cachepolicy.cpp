// cachepolicy.cpp - the process-wide switch for cache writing.
#include "formats/cachepolicy.h"

#include <atomic>

namespace {
std::atomic<bool> g_cacheWriting{true};
}

void SetCacheWriting(bool allowed) { g_cacheWriting = allowed; }

bool CacheWritingAllowed() { return g_cacheWriting; }
