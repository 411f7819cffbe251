#include "world.h"

#include <cmath>

float wrap(float a)
{
    // roundf rounds halves away from zero, which decides where exactly 180 lands.
    return a - 360.0f * roundf(a / 360.0f);
}

float smoothstep_unclamped(float x)
{
    return x * x * (3.0f - 2.0f * x);
}

float ease(float rate, float dt)
{
    return 1.0f - expf(-rate * dt);
}
