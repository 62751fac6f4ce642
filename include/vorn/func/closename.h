// closename.h - the closest of a set of names to a misspelt one, for the
// "did you mean ...?" of a message.
// Depends on: string.
#pragma once

#include <vorn/func/string.h>

namespace NVorn {

// Edit distance (insert, delete or substitute one character, or swap two
// neighbours), capped:
// any distance above limit is reported as limit + 1. Names longer than 255
// characters compare as far apart.
int EditDistance(const char* a, const char* b, int limit);

// Offer candidates one by one; Best() is the closest one near enough to be
// a likely typo (at most 2 edits, and fewer than half the name's length),
// the first offered among equals; empty when none is.
class CClosestName {
public:
    explicit CClosestName(const char* wanted) : m_wanted(wanted ? wanted : "") {}
    void Offer(const char* candidate);
    const String& Best() const { return m_best; }

private:
    String m_wanted;
    String m_best;
    int m_distance = 1 << 30;
};

} // namespace NVorn
