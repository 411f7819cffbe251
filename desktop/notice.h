// The notice: face tracking's latest line shown in the window's top left
// corner for a few seconds, for those who never see the terminal.
#pragma once

#include <cstdint>

#include <raylib.h>

#include "face_report.h"

const int NOTICE_FONT_SIZE = 20;  // raylib's default font at twice its size: crisp
const float NOTICE_HOLD_S = 3.5f;  // at full strength
const float NOTICE_FADE_S = 1.0f;  // then fading out

struct Notice {
    int32_t number;  // of the line on show, or last shown; 0 before the first
    double since;    // GetTime() at its first drawing; negative until then
    char text[256];  // "" when there is nothing to show
};

// Where the notice goes for a text that many pixels wide.
struct NoticeLayout {
    Rectangle band;  // the translucent band behind the text
    int text_x, text_y;
};

// Takes up a line the notice has not shown yet: its text, to start showing
// at the next drawing. True when it did.
bool notice_take(Notice* notice, const FaceReport& report);
// How strongly the notice shows at that age, in seconds: 1 while it holds,
// falling evenly to 0 while it fades, 0 after.
float notice_opacity(double age_s);
NoticeLayout notice_layout(int text_width);

// After the scene, before the frame is presented: the notice, if any.
void draw_notice(Notice* notice);
