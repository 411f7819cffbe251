// What a capture of the X screen shows in the notice's corner: the words of
// a given line at full strength, no notice at all, or something else. The
// words are told apart by their width: the text at full strength is pure
// white, which nothing under the notice's dark band can be, and the white
// pixels must span exactly the width raylib's default font gives the line
// (measured in a hidden window of the test's own), no more and no less.
#pragma once

#include <string>

#include "process.h"

// For MeasureText: raylib's default font comes with a window.
void open_measuring_window();
void close_measuring_window();

// The screen's top strip, where the notice shows, through ImageMagick: a
// small picture, so that the captures follow each other quickly and one
// falls within the seconds a notice stays.
bool capture_notice_strip(const std::string& path, Picture* picture);

// The white pixels in the corner where a text would show, reaching past
// its end.
struct White {
    long count = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

enum Sight { SHOWN, GONE, OTHER };
extern const char* const SIGHT_NAMES[];

// Whether the capture shows `text` as the notice, shows none, or something
// else (another text, or a capture during the fade).
Sight sight_of(const Picture& picture, const std::string& text, White* white);
