// The closest name to a misspelt one, for "did you mean" suggestions: a
// typo of one or two edits (a swap of neighbours counts as one) is found,
// names too far off or too short to judge suggest nothing.
#include <vorn/func/closename.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ClosestName, SuggestsOnlyLikelyTypos) {
    const std::vector<const char*> names = {"logo.amount", "logo.localtime", "clock.Dawn", "sea", "glow", "clear",
                                            "picture", "camera"};
    struct Case {
        const char* wanted;
        const char* expected; // "" for no suggestion
    } cases[] = {
        {"lgo.amount", "logo.amount"},  // one letter left out
        {"logo.amont", "logo.amount"},  // another
        {"sae", "sea"},                 // two neighbours swapped
        {"glw", "glow"},
        {"claer", "clear"},
        {"pictur", "picture"},
        {"clock.dawn", "clock.Dawn"},   // case is a difference
        {"camrea", "camera"},
        {"xyz", ""},                    // nothing near
        {"ab", ""},                     // too short to judge
        {"logo.amount", ""},            // the name itself is no suggestion
        {"totally.different", ""},
    };
    for (const Case& c : cases) {
        NVorn::CClosestName closest(c.wanted);
        for (const char* n : names) closest.Offer(n);
        EXPECT_EQ(std::string(closest.Best().CStr()), c.expected) << c.wanted;
    }
}

TEST(ClosestName, EditDistanceIsCapped) {
    EXPECT_EQ(NVorn::EditDistance("kitten", "sitting", 5), 3);
    EXPECT_EQ(NVorn::EditDistance("kitten", "sitting", 2), 3); // above the limit: limit + 1
    EXPECT_EQ(NVorn::EditDistance("ab", "ba", 2), 1);
    EXPECT_EQ(NVorn::EditDistance("", "abc", 5), 3);
    EXPECT_EQ(NVorn::EditDistance("same", "same", 0), 0);
    std::string longName(300, 'a');
    EXPECT_EQ(NVorn::EditDistance(longName.c_str(), longName.c_str(), 2), 3);
}

} // namespace
