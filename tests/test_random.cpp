// RandomFloat: the fixed sequence every random pattern of the show follows.
#include <vorn/math/random.h>

#include <gtest/gtest.h>

TEST(Random, FixedSequenceFromTheInitialStateAndRange) {
    ResetRandom();
    // First draws of multiplier 1389796, modulus 2^31 - 1 from 91648253.
    EXPECT_NEAR(RandomFloat(), 0.38433612f, 1e-7);
    EXPECT_NEAR(RandomFloat(), 0.79663254f, 1e-7);
    EXPECT_NEAR(RandomFloat(), 0.71476729f, 1e-7);
    for (int i = 0; i < 100000; ++i) {
        float r = RandomFloat();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
    }
    ResetRandom();
    EXPECT_NEAR(RandomFloat(), 0.38433612f, 1e-7);
}
