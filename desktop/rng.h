// chacha8rand, the seeded generator that places the meadow.
#pragma once

#include <cstdint>

struct Rng {
    uint8_t key[32];
    uint64_t out[124];  // 992 bytes of output per refill
    int next;           // index of the next unused output; 124 when empty
};

void rng_init_key(Rng* rng, const uint8_t key[32]);  // buffer emptied
void rng_reset(Rng* rng, uint64_t seed);             // key = seed LE + 24 zero bytes
uint64_t rng_next(Rng* rng);
float rng_unit(Rng* rng);                     // low 24 bits / 2^24
float rng_range(Rng* rng, float lo, float hi);  // never returns hi
// The range draw for a given unit draw u.
float rng_range_of_unit(float lo, float hi, float u);
float rng_angle(Rng* rng);                    // radians
float rng_turn(Rng* rng);                     // degrees
