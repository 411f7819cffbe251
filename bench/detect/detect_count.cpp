// One face_detect call on the one-face photo at 480 x 270, made to be run
// under callgrind (bench/detect/count.sh): its instruction count is the
// detector's figure that the machine's load cannot move. Times on a shared
// machine swing by a third from minute to minute; the count is the same on
// every run of the same build, so a change of it is a change of the code.
#include <stdio.h>

#include "detect.h"
#include "photo.h"

// callgrind counts only what runs inside this function (--toggle-collect),
// so it must stay a call of its own, whatever the optimiser would like.
extern "C" __attribute__((noinline)) int counted_face_detect(Photo* photo, float* turn, float* up)
{
    return face_detect(photo->bgr.data(), photo->width, photo->height, turn, up);
}

int main()
{
    Photo face = load_photo(FACE_PHOTO);
    if (!face.width) {
        fprintf(stderr, "detect_count: cannot read %s\n", FACE_PHOTO);
        return 1;
    }
    Photo picture = fit_photo(scale_photo(face, 480), 480, 270);
    float turn = 0, up = 0;
    // The first call loads the models: start-up, not the per-picture cost.
    if (face_detect(picture.bgr.data(), picture.width, picture.height, &turn, &up) != 1 ||
        counted_face_detect(&picture, &turn, &up) != 1) {
        fprintf(stderr, "detect_count: no face found in the one-face photo at 480 x 270\n");
        return 1;
    }
    printf("face found, turn %.1f, up %.1f\n", turn, up);
    return 0;
}
