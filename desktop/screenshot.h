// Screenshot mode's pictures: the frame just drawn, saved as a PNG file that
// is either whole under its final name or not there at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Before the first frame of screenshot mode: a file-size limit then makes a
// write fail (EFBIG) instead of killing the process before it can say so.
void screenshot_start();

// Reads the window's picture back and saves it as shots_dir/shot_NNN.png,
// the name left in *name until the end of the frame; a picture that cannot
// be saved is the fatal stop "could not save NAME".
void save_shot(const char* shots_dir, int64_t frame_number, std::string* name);

// Writes size bytes as the file path through a temporary file beside it,
// renamed onto path once written, flushed to the disk and closed. False on
// any failure, with nothing left under path or under the temporary name.
bool write_whole_file(const std::string& path, const unsigned char* data, size_t size);
