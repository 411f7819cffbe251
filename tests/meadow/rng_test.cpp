// chacha8rand and the draws the meadow layout makes from it.
#include <gtest/gtest.h>

#include <cstring>

#include "rng.h"

static const uint8_t SAMPLE_KEY[33] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456";

TEST(Chacha8rand, MatchesThePublishedSample)
{
    Rng rng;
    rng_init_key(&rng, SAMPLE_KEY);
    const uint64_t first[4] = {0xb773b6063d4616a5ull, 0x1160af22a66abc3cull, 0x8c2599d9418d287cull,
                               0x7ee07e037edc5cd6ull};
    for (int i = 0; i < 4; i++) EXPECT_EQ(rng_next(&rng), first[i]) << "output " << i;
    for (int i = 4; i < 124; i++) rng_next(&rng);
    // The first output of the second refill, keyed by the last 32 bytes of the first.
    EXPECT_EQ(rng_next(&rng), 0x5f41df72e05e0487ull);
}

TEST(Chacha8rand, ResetKeysWithTheSeedAndEmptiesTheBuffer)
{
    const uint64_t seed = 0x0807060504030201ull;
    uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    Rng by_key;
    rng_init_key(&by_key, key);

    Rng by_seed;
    rng_init_key(&by_seed, SAMPLE_KEY);
    for (int i = 0; i < 7; i++) rng_next(&by_seed);  // part of a buffer left over
    rng_reset(&by_seed, seed);

    // 300 outputs cross two refills, so the rolled-over keys agree too.
    for (int i = 0; i < 300; i++) ASSERT_EQ(rng_next(&by_seed), rng_next(&by_key)) << "output " << i;

    Rng other;
    rng_reset(&other, seed + 1);
    rng_reset(&by_seed, seed);
    EXPECT_NE(rng_next(&other), rng_next(&by_seed));
}

TEST(Chacha8rand, DrawsUseTheLow24BitsOfEachOutput)
{
    Rng raw, drawn;
    rng_reset(&raw, 7);
    rng_reset(&drawn, 7);
    for (int i = 0; i < 200; i++) {
        const uint64_t r = rng_next(&raw);
        const float u = (float)(r & 0xffffff) / 16777216.0f;
        switch (i % 3) {
        case 0: ASSERT_EQ(rng_unit(&drawn), u) << i; break;
        case 1: ASSERT_EQ(rng_angle(&drawn), u * 6.2831855f) << i; break;
        case 2: ASSERT_EQ(rng_turn(&drawn), u * 360.0f) << i; break;
        }
    }
}

TEST(Chacha8rand, UnitDrawsStayInTheHalfOpenInterval)
{
    Rng rng;
    rng_reset(&rng, 7);
    for (int i = 0; i < 5000; i++) {
        const float u = rng_unit(&rng);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(Chacha8rand, RangeDrawNeverReturnsItsUpperBound)
{
    const float top = 16777215.0f / 16777216.0f;  // the largest unit draw
    struct Case {
        float lo, hi, u, expected;
    };
    const Case cases[] = {
        // lo + (hi - lo) * u rounds up to hi: the bound times (1 - 2^-23) instead.
        {3.2f, 6.0f, top, 5.999999f},
        {0.14f, 0.32f, top, 0.31999996f},
        {0.3f, 0.5f, top, 0.49999994f},
        // These stay below their bound without help.
        {-13.0f, 13.0f, top, 12.999998f},
        {13.0f, 30.0f, top, 29.999998f},
        {-13.0f, 13.0f, 0.0f, -13.0f},
        {-13.0f, 13.0f, 0.5f, 0.0f},
        {13.0f, 30.0f, 0.25f, 17.25f},
    };
    for (const Case& c : cases) {
        const float v = rng_range_of_unit(c.lo, c.hi, c.u);
        EXPECT_EQ(v, c.expected) << c.lo << ".." << c.hi << " u " << c.u;
        EXPECT_LT(v, c.hi) << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(rng_range_of_unit(13.0f, 13.0f, 0.0f), 12.999998f);
    EXPECT_EQ(rng_range_of_unit(0.0f, 30.0f, 1.0f), 29.999996f);
}

TEST(Chacha8rand, RangeDrawIsTheRangeOfTheUnitDraw)
{
    Rng a, b;
    rng_reset(&a, 11);
    rng_reset(&b, 11);
    for (int i = 0; i < 500; i++) {
        const float u = rng_unit(&a);
        ASSERT_EQ(rng_range(&b, 0.14f, 0.32f), rng_range_of_unit(0.14f, 0.32f, u)) << i;
    }
}
