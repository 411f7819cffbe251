#include "notice_sight.h"

#include <algorithm>

#include <raylib.h>

#include "notice.h"

void open_measuring_window()
{
    SetTraceLogLevel(LOG_WARNING);
    SetConfigFlags(FLAG_WINDOW_HIDDEN);
    InitWindow(64, 64, "notice widths");
}

void close_measuring_window() { CloseWindow(); }

// How far past the text's end to look for white that would belong to a
// longer text.
const int BEYOND_PX = 40;

bool capture_notice_strip(const std::string& path, Picture* picture)
{
    return run_program({"import", "-window", "root", "-crop", "1280x80+0+0", "+repage", path}).status == 0 &&
           load_png(path, picture);
}

static bool pure_white(const unsigned char* p) { return p[0] >= 250 && p[1] >= 250 && p[2] >= 250; }

// The white pixels in the corner where a text would show, reaching
// BEYOND_PX past its end.
static White white_near(const Picture& picture, const NoticeLayout& layout)
{
    White w;
    const int x0 = (int)layout.band.x, y0 = (int)layout.band.y;
    const int x1 = std::min(picture.width, (int)(layout.band.x + layout.band.width) + BEYOND_PX);
    const int y1 = std::min(picture.height, (int)(layout.band.y + layout.band.height));
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            if (!pure_white(picture.at(x, y))) continue;
            w.count++;
            w.left = std::min(w.left, x);
            w.right = std::max(w.right, x);
            w.top = std::min(w.top, y);
            w.bottom = std::max(w.bottom, y);
        }
    }
    return w;
}

const char* const SIGHT_NAMES[] = {"shown", "gone", "other"};

Sight sight_of(const Picture& picture, const std::string& text, White* white)
{
    const int width = MeasureText(text.c_str(), NOTICE_FONT_SIZE);
    const NoticeLayout layout = notice_layout(width);
    *white = white_near(picture, layout);
    if (white->count == 0) return GONE;
    // The glyphs' strokes are two pixels wide: a line of text has at least as
    // many white pixels as it is wide.
    const bool shown = white->count >= width && white->left >= layout.text_x && white->left <= layout.text_x + 3 &&
                       white->right >= layout.text_x + width - 5 && white->right < layout.text_x + width &&
                       white->top >= layout.text_y && white->bottom < layout.text_y + NOTICE_FONT_SIZE;
    return shown ? SHOWN : OTHER;
}
