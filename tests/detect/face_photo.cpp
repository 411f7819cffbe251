// face_photo COLLAGE OUT: writes the test photo of one face looking straight
// at the camera, a portrait cut out of dlib's collage bald_guys.jpg, as a
// PNG. A file, so that the virtual camera can play it as well.
#include <stdio.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

static const int CUT_X = 248, CUT_Y = 663, CUT_SIDE = 495;

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: face_photo COLLAGE OUT\n");
        return 2;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(argv[1], &w, &h, &channels, 3);
    if (!rgb || w < CUT_X + CUT_SIDE || h < CUT_Y + CUT_SIDE) {
        fprintf(stderr, "face_photo: cannot read %s, or it is not dlib's bald_guys.jpg\n", argv[1]);
        return 1;
    }
    const unsigned char* cut = rgb + ((size_t)CUT_Y * w + CUT_X) * 3;
    const int written = stbi_write_png(argv[2], CUT_SIDE, CUT_SIDE, 3, cut, w * 3);
    stbi_image_free(rgb);
    if (!written) {
        fprintf(stderr, "face_photo: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
