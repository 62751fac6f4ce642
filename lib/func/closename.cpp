// closename.cpp - capped edit distance and the closest-name search.
#include <vorn/func/closename.h>

#include <cstring>

namespace NVorn {

// Insertions, deletions, substitutions and swaps of neighbouring characters each cost one; any
// result above limit, and any string longer than 255 characters, gives limit + 1.
int EditDistance(const char* a, const char* b, int limit) {
    const int kMax = 255;
    int n = static_cast<int>(strlen(a)), m = static_cast<int>(strlen(b));
    if (n > kMax || m > kMax) return limit + 1;
    // Lengths that differ by more than limit need more than limit insertions or deletions, so the
    // table is skipped.
    if (n - m > limit || m - n > limit) return limit + 1;
    int before[kMax + 1], previous[kMax + 1], current[kMax + 1];
    // Row 0 is the distance from the empty prefix of a; before is only read from row 2 on.
    for (int j = 0; j <= m; ++j) before[j] = previous[j] = j;
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        for (int j = 1; j <= m; ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = previous[j - 1] + cost;
            if (previous[j] + 1 < v) v = previous[j] + 1;
            if (current[j - 1] + 1 < v) v = current[j - 1] + 1;
            // Two neighbours swapped count as one edit ("sae" for "sea").
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] && before[j - 2] + 1 < v)
                v = before[j - 2] + 1;
            current[j] = v;
        }
        // Rows shift down by one, so at row i + 1 before holds row i - 1 for the swap check.
        memcpy(before, previous, sizeof(int) * (m + 1));
        memcpy(previous, current, sizeof(int) * (m + 1));
    }
    return previous[m] > limit ? limit + 1 : previous[m];
}

void CClosestName::Offer(const char* candidate) {
    if (!candidate || !*candidate || m_wanted == candidate) return;
    int length = m_wanted.Length();
    int limit = 2;
    // Names of length 3 or 4 allow one edit, 5 and longer two, and names of 1 or 2 characters
    // allow none and never match.
    if ((length - 1) / 2 < limit) limit = (length - 1) / 2; // fewer than half the name's length
    if (limit < 1) return;
    int d = EditDistance(m_wanted.CStr(), candidate, limit);
    // Strictly smaller, so among equally close candidates the first one offered stays.
    if (d <= limit && d < m_distance) {
        m_distance = d;
        m_best = candidate;
    }
}

} // namespace NVorn
