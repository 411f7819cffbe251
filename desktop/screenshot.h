// Screenshot mode's pictures: the frame just drawn, saved as a PNG file that
// is either whole under its final name or not there at all.
#pragma once

#include <cstdint>
#include <string>

// At the start of screenshot mode, before any other thread exists and before
// the program changes folder: the pictures go into shots_dir, a relative one
// taken from the folder the program was started in. From then on a
// file-size limit makes a write fail (EFBIG) instead of killing the process
// before it can say so.
void screenshot_start(const char* shots_dir);

// Reads the window's picture back and saves it as shots_dir/shot_NNN.png,
// that name (shots_dir as given) left in *name until the end of the frame; a
// picture that cannot be saved is the fatal stop "could not save NAME".
void save_shot(int64_t frame_number, std::string* name);

