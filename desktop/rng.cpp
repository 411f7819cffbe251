#include "rng.h"

#include <cstring>

static const uint32_t SIGMA[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};  // "expand 32-byte k"

static uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

static void quarter_round(uint32_t* x, int a, int b, int c, int d)
{
    x[a] += x[b]; x[d] ^= x[a]; x[d] = rotl(x[d], 16);
    x[c] += x[d]; x[b] ^= x[c]; x[b] = rotl(x[b], 12);
    x[a] += x[b]; x[d] ^= x[a]; x[d] = rotl(x[d], 8);
    x[c] += x[d]; x[b] ^= x[c]; x[b] = rotl(x[b], 7);
}

static uint32_t load_le32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// One ChaCha8 block with a zero nonce. Words 0-3 and 12 skip the final
// addition (the same as adding and then subtracting the constants and the
// counter): they carry no key material.
static void chacha8_block(const uint32_t key_words[8], uint32_t counter, uint32_t out[16])
{
    uint32_t x[16];
    for (int i = 0; i < 4; i++) x[i] = SIGMA[i];
    for (int i = 0; i < 8; i++) x[4 + i] = key_words[i];
    x[12] = counter;
    x[13] = x[14] = x[15] = 0;

    for (int round = 0; round < 8; round += 2) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    for (int i = 0; i < 8; i++) x[4 + i] += key_words[i];
    memcpy(out, x, sizeof x);
}

// 16 blocks, counters 0..15, interleaved four blocks at a time word by word:
// 1024 bytes, of which the last 32 become the next key.
static void refill(Rng* rng)
{
    uint32_t key_words[8];
    for (int i = 0; i < 8; i++) key_words[i] = load_le32(rng->key + 4 * i);

    uint32_t stream[256];
    for (int group = 0; group < 4; group++) {
        for (int b = 0; b < 4; b++) {
            uint32_t block[16];
            chacha8_block(key_words, (uint32_t)(4 * group + b), block);
            for (int w = 0; w < 16; w++) stream[64 * group + 4 * w + b] = block[w];
        }
    }
    for (int i = 0; i < 124; i++) rng->out[i] = (uint64_t)stream[2 * i] | (uint64_t)stream[2 * i + 1] << 32;
    for (int i = 0; i < 8; i++) {
        const uint32_t w = stream[248 + i];
        for (int k = 0; k < 4; k++) rng->key[4 * i + k] = (uint8_t)(w >> (8 * k));
    }
    rng->next = 0;
}

void rng_init_key(Rng* rng, const uint8_t key[32])
{
    memcpy(rng->key, key, 32);
    rng->next = 124;
}

void rng_reset(Rng* rng, uint64_t seed)
{
    uint8_t key[32] = {};
    for (int i = 0; i < 8; i++) key[i] = (uint8_t)(seed >> (8 * i));
    rng_init_key(rng, key);
}

uint64_t rng_next(Rng* rng)
{
    if (rng->next >= 124) refill(rng);
    return rng->out[rng->next++];
}

float rng_unit(Rng* rng)
{
    return (float)(rng_next(rng) & 0xffffff) / 16777216.0f;
}

float rng_range_of_unit(float lo, float hi, float u)
{
    const float span = hi - lo;
    const float v = lo + span * u;
    // Rounding can carry lo + span * u up to hi itself; the draw stays below it.
    if (v >= hi) return hi * (1.0f - 0x1p-23f);
    return v;
}

float rng_range(Rng* rng, float lo, float hi)
{
    return rng_range_of_unit(lo, hi, rng_unit(rng));
}

float rng_angle(Rng* rng)
{
    return rng_unit(rng) * 6.2831855f;
}

float rng_turn(Rng* rng)
{
    return rng_unit(rng) * 360.0f;
}
