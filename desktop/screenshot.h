// Screenshot mode's pictures: the frame just drawn, saved as a PNG file that
// is either whole under its final name or not there at all.
#pragma once

#include <cstdint>
#include <string>

// At the start of screenshot mode, before any other thread exists: from then
// on a file-size limit makes a write fail (EFBIG) instead of killing the
// process before it can say so.
void screenshot_start();

// Reads the window's picture back and saves it as shots_dir/shot_NNN.png,
// the name left in *name until the end of the frame; a picture that cannot
// be saved is the fatal stop "could not save NAME".
void save_shot(const char* shots_dir, int64_t frame_number, std::string* name);

