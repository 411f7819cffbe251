// The capture module fed by GStreamer's own pipewiresink, which sends planar
// pictures whole in one data block in GStreamer's default layout (PipeWire
// 0.3's sink with no chunk stride, 1.4's with GStreamer's luma stride). At
// sizes where that layout pads rows or luma rows, the captured picture must
// still be the photo's frame converted directly.
//
// This test stands in for the detector: its face_detect keeps the picture it
// is handed, so the capture module's output is compared byte for byte.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <spa/param/video/raw.h>

#include "detect.h"
#include "fixtures.h"
#include "webcam.h"

static std::vector<uint8_t> handed;
static int32_t handed_height = 0;

extern "C" int32_t face_detect(unsigned char* bgr, int32_t width, int32_t height, float*, float*)
{
    handed.assign(bgr, bgr + (size_t)width * 3 * height);
    handed_height = height;
    return 0;
}

static bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
}

static std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

struct SinkCase {
    const char* format;  // GStreamer's name
    uint32_t id;
    int width, height;
};

TEST(GStreamerSink, PlanarPicturesInOneBlockArriveAsThePhotoConvertedDirectly)
{
    // 641 x 481: padded rows and an odd luma height; 644 x 480: chroma rows
    // padded though the luma's are not; 333 x 251: both, in NV12.
    const SinkCase cases[] = {
        {"I420", SPA_VIDEO_FORMAT_I420, 641, 481},
        {"I420", SPA_VIDEO_FORMAT_I420, 644, 480},
        {"NV12", SPA_VIDEO_FORMAT_NV12, 333, 251},
    };
    RunGuard guard;
    ASSERT_TRUE(start_session(&guard.session)) << "no private PipeWire session";
    const Session& session = guard.session;
    char dir_pattern[] = "/tmp/pelvora-sink.XXXXXX";
    ASSERT_NE(mkdtemp(dir_pattern), nullptr);
    const std::string dir = dir_pattern;
    int serial = 0;
    for (const SinkCase& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(std::string(c.format) + " " + size);
        const std::vector<uint8_t> frame = gst_frame(FACE_PHOTO, c.format, c.width, c.height);
        ASSERT_EQ((int64_t)frame.size(), gst_layout(c.id, c.width, c.height).size);
        int32_t height = 0;
        const std::vector<uint8_t> expected = convert(gst_blocks(frame, c.id, c.width, c.height).buffer, &height);
        ASSERT_EQ(height, picture_height(c.width, c.height));

        // The very frame, played again and again by a fresh sink: one whose
        // earlier consumer went away sends nothing to the next.
        const std::string raw = dir + "/frame" + std::to_string(serial) + ".raw";
        ASSERT_TRUE(write_file(raw, frame));
        const std::string node = "gst-sink-" + std::to_string(serial++);
        std::string lower = c.format;
        for (char& ch : lower) ch = (char)tolower((unsigned char)ch);
        const std::string pipeline =
            "filesrc location=" + raw + " ! rawvideoparse format=" + lower + " width=" +
            std::to_string(c.width) + " height=" + std::to_string(c.height) +
            " framerate=30/1 ! imagefreeze ! video/x-raw,framerate=30/1 ! pipewiresink mode=provide "
            "stream-properties=\"p,media.class=Video/Source,node.name=" + node + "\"";
        kill_child(&guard.camera);
        guard.camera = spawn_child({"/bin/sh", "-c", "exec gst-launch-1.0 " + pipeline}, session.env);
        Child look = spawn_child({"/bin/sh", "-c",
                                  "for i in $(seq 100); do pw-cli ls Node | grep -q 'node.name = \"" + node +
                                      "\"' && exit 0; sleep 0.1; done; exit 1"},
                                 session.env);
        ASSERT_EQ(wait_child(&look, 20), 0) << "the sink's node did not appear: " << guard.camera.err;

        const std::string picture = dir + "/picture" + std::to_string(serial);
        Child reader = fork_child(session.env, [&node, &picture]() {
            bool retrying = false;
            const char* message = webcam_open(node.c_str(), &retrying);
            if (message) {
                printf("open: %s\n", message);
                return;
            }
            // What is compared here is the picture, not how soon it comes:
            // on a machine packed with other sessions the session manager
            // can be slow enough to fail the first connections, and the
            // stream's retries wait longer each time.
            float turn = 0, up = 0;
            for (int64_t start = monotonic_ns(); monotonic_ns() - start < 45 * 1000000000LL;) {
                const WebcamSituation seen = webcam_face(&turn, &up);
                if (seen != WEBCAM_FACE && seen != WEBCAM_NO_FACE) continue;
                printf(write_file(picture, handed) ? "picture %d\n" : "unwritten %d\n", handed_height);
                return;
            }
            printf("no picture\n");
        });
        ASSERT_EQ(wait_child(&reader, 60), 0) << reader.err;
        EXPECT_EQ(reader.out, "picture " + std::to_string(height) + "\n") << reader.err << guard.camera.err;
        const std::vector<uint8_t> captured = read_file(picture);
        ASSERT_EQ(captured.size(), expected.size());
        size_t differ = 0;
        for (size_t i = 0; i < captured.size(); i++) differ += captured[i] != expected[i];
        EXPECT_EQ(differ, 0u) << "bytes of the captured picture that differ from the direct conversion";
        kill_child(&guard.camera);
    }
    std::error_code removed;
    std::filesystem::remove_all(dir, removed);
    EXPECT_FALSE(removed) << dir << ": " << removed.message();
}
