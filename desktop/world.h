// Constants and small helpers that several topics share: the path, the head
// point, angle conversion and easing.
#pragma once

#include <raylib.h>
#include <raymath.h>

// Half-axes of the walker's elliptical path along x and z, metres.
constexpr Vector2 PATH_RADIUS = {5.2f, 3.9f};

constexpr float CHAR_HEIGHT = 1.75f;
// The head point above the walker's position; single precision, 1.5749999.
constexpr float HEAD_HEIGHT = 0.9f * CHAR_HEIGHT;

// Degrees to radians is raymath's DEG2RAD, 0.017453292 in single precision.
// Back to degrees it is 57.29578, not raymath's RAD2DEG: 180 / PI in single
// precision comes out one unit in the last place lower.
constexpr float TO_DEG = 57.29578f;
constexpr float TWO_PI = 6.2831855f;

// a - 360 n with n = a / 360 rounded half away from zero: into -180..180.
float wrap(float a);
// x x (3 - 2 x) for any x, unlike GLSL's smoothstep: callers keep x in 0..1.
float smoothstep_unclamped(float x);
// Fraction of the way an eased value moves toward its target in one step.
float ease(float rate, float dt);
