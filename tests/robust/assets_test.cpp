// Broken model files beside a copy of the real executable: each one ends
// start-up in its fatal stop, never in a crash or a hang; a texture that
// cannot be decoded is only raylib's warning, and the scene runs.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"

static const char CHARACTER[] = "assets/character/adventurer.glb";
static const char BUSH[] = "assets/nature/bush1.glb";

static std::string program() { return env_path("PELVORA_EXE"); }
static std::string program_name() { return program().substr(program().rfind('/') + 1); }

// A copy of the executable with all its models, ready to have one spoilt.
static std::string stage(const std::string& tag)
{
    const std::string dir = make_temp_dir(tag);
    copy_program(program(), dir);
    return dir;
}

static std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    ASSERT_TRUE(out.good()) << path;
}

static std::vector<uint8_t> random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = (uint8_t)random();
    return bytes;
}

static void put_u32(std::vector<uint8_t>* bytes, size_t at, uint32_t value)
{
    memcpy(bytes->data() + at, &value, 4);
}

static std::string last_line(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const size_t newline = trimmed.rfind('\n');
    return newline == std::string::npos ? trimmed : trimmed.substr(newline + 1);
}

struct BrokenCase {
    const char* what;
    const char* file;  // the model spoilt, relative to the executable
    // Given the good file's bytes, writes what takes its place at path.
    std::function<void(const std::vector<uint8_t>& good, const std::string& path)> spoil;
};

// The good file cut down to keep(its size) bytes.
static std::function<void(const std::vector<uint8_t>&, const std::string&)> cut(size_t (*keep)(size_t))
{
    return [keep](const std::vector<uint8_t>& good, const std::string& path) {
        const size_t kept = keep(good.size());
        ASSERT_LT(kept, good.size());
        write_bytes(path, std::vector<uint8_t>(good.begin(), good.begin() + (long)kept));
    };
}

// A binary glTF file taken apart: its JSON and everything after the JSON
// chunk (the binary chunk with its header), so that either can be changed.
struct Glb {
    nlohmann::json json;
    std::vector<uint8_t> rest;
};

static Glb take_apart(const std::vector<uint8_t>& bytes)
{
    uint32_t json_length = 0;
    memcpy(&json_length, bytes.data() + 12, 4);
    Glb glb;
    glb.json = nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + 20 + json_length);
    glb.rest.assign(bytes.begin() + 20 + json_length, bytes.end());
    return glb;
}

static std::vector<uint8_t> put_together(const Glb& glb)
{
    std::string text = glb.json.dump();
    while (text.size() % 4 != 0) text += ' ';
    std::vector<uint8_t> bytes(20 + text.size() + glb.rest.size());
    put_u32(&bytes, 0, 0x46546C67);  // "glTF"
    put_u32(&bytes, 4, 2);
    put_u32(&bytes, 8, (uint32_t)bytes.size());
    put_u32(&bytes, 12, (uint32_t)text.size());
    put_u32(&bytes, 16, 0x4E4F534A);  // "JSON"
    memcpy(bytes.data() + 20, text.data(), text.size());
    memcpy(bytes.data() + 20 + text.size(), glb.rest.data(), glb.rest.size());
    return bytes;
}

// The good file with its JSON, its binary chunk or both changed by edit.
static std::function<void(const std::vector<uint8_t>&, const std::string&)> edit(void (*change)(Glb*))
{
    return [change](const std::vector<uint8_t>& good, const std::string& path) {
        Glb glb = take_apart(good);
        change(&glb);
        write_bytes(path, put_together(glb));
    };
}

// Where a buffer view of the binary chunk starts in Glb::rest, past the
// chunk's own 8-byte header.
static size_t in_rest(const nlohmann::json& view) { return 8 + view.value("byteOffset", 0); }

static nlohmann::json& first_primitive(Glb* glb) { return glb->json["meshes"][0]["primitives"][0]; }

// The first skin's first joint made a root of the scene, out of its parent.
static void unparent_first_joint(Glb* glb)
{
    const int joint = glb->json["skins"][0]["joints"][0].get<int>();
    for (nlohmann::json& node : glb->json["nodes"]) {
        if (!node.contains("children")) continue;
        nlohmann::json& children = node["children"];
        for (size_t i = 0; i < children.size(); i++) {
            if (children[i].get<int>() == joint) children.erase(i--);
        }
    }
    glb->json["scenes"][0]["nodes"].push_back(joint);
}

// Every vertex of the first primitive names joint 250, beyond any skin here.
static void joints_beyond_the_skin(Glb* glb)
{
    const nlohmann::json& accessor = glb->json["accessors"][first_primitive(glb)["attributes"]["JOINTS_0"].get<int>()];
    ASSERT_EQ(accessor["componentType"].get<int>(), 5121);  // unsigned byte
    const nlohmann::json& view = glb->json["bufferViews"][accessor["bufferView"].get<int>()];
    const size_t start = in_rest(view) + accessor.value("byteOffset", 0);
    const size_t length = 4 * accessor["count"].get<size_t>();
    ASSERT_LE(start + length, glb->rest.size());
    memset(glb->rest.data() + start, 250, length);
}

// The edits above change one thing each: a file taken apart and put back
// together unchanged is a character the program loads.
TEST(BrokenModels, AFileRewrittenUnchangedStillLoads)
{
    const std::string dir = stage("rewritten");
    const std::string path = dir + "/" + CHARACTER;
    write_bytes(path, put_together(take_apart(read_bytes(path))));
    RunOptions options;
    options.cwd = "/";
    options.timeout_s = 120;
    options.stop_on_output = "m/s\n";
    const RunResult r = run_program({dir + "/" + program_name()}, options);
    EXPECT_TRUE(r.stopped) << "status " << r.status << "\n" << r.err;
    EXPECT_NE(r.out.find("speed 1.200 m/s"), std::string::npos) << r.out;
}

TEST(BrokenModels, EachStopsWithNoMeshesAndNeitherCrashesNorHangs)
{
    const BrokenCase cases[] = {
        {"empty character", CHARACTER, [](const std::vector<uint8_t>&, const std::string& path) { write_bytes(path, {}); }},
        {"empty prop", BUSH, [](const std::vector<uint8_t>&, const std::string& path) { write_bytes(path, {}); }},
        {"cut in the 12-byte header", CHARACTER, cut([](size_t) { return (size_t)7; })},
        {"cut in the JSON chunk's header", CHARACTER, cut([](size_t) { return (size_t)16; })},
        {"cut in the JSON", CHARACTER, cut([](size_t) { return (size_t)400; })},
        {"cut in the binary chunk", CHARACTER, cut([](size_t n) { return n / 2; })},
        {"last byte missing", CHARACTER, cut([](size_t n) { return n - 1; })},
        {"cut prop", BUSH, cut([](size_t n) { return n / 2; })},
        {"random bytes", CHARACTER,
         [](const std::vector<uint8_t>&, const std::string& path) { write_bytes(path, random_bytes(65536, 7)); }},
        // Random bytes behind a binary glTF header that claims them all as
        // JSON, so that they reach the JSON parser.
        {"random JSON behind a good header", CHARACTER,
         [](const std::vector<uint8_t>&, const std::string& path) {
             std::vector<uint8_t> bytes = random_bytes(65536, 11);
             put_u32(&bytes, 0, 0x46546C67);  // "glTF"
             put_u32(&bytes, 4, 2);
             put_u32(&bytes, 8, (uint32_t)bytes.size());
             put_u32(&bytes, 12, (uint32_t)bytes.size() - 20);
             put_u32(&bytes, 16, 0x4E4F534A);  // "JSON"
             write_bytes(path, bytes);
         }},
        // Files that raylib itself would read out of bounds.
        {"an accessor that runs past its buffer", CHARACTER, edit([](Glb* glb) {
             nlohmann::json& accessor = glb->json["accessors"][first_primitive(glb)["attributes"]["POSITION"].get<int>()];
             accessor["count"] = accessor["count"].get<int>() * 1000;
         })},
        {"a prop's indices past their buffer", BUSH, edit([](Glb* glb) {
             nlohmann::json& accessor = glb->json["accessors"][first_primitive(glb)["indices"].get<int>()];
             accessor["count"] = accessor["count"].get<int>() * 1000;
         })},
        {"a skin with no joints", CHARACTER, edit([](Glb* glb) { glb->json["skins"][0]["joints"] = nlohmann::json::array(); })},
        {"a skin whose first joint has no parent", CHARACTER, edit(unparent_first_joint)},
        {"weighted joints beyond the skin", CHARACTER, edit(joints_beyond_the_skin)},
        {"a directory by the character's name", CHARACTER,
         [](const std::vector<uint8_t>&, const std::string& path) {
             ASSERT_EQ(remove(path.c_str()), 0);
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
         }},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = stage("broken");
        const std::string path = dir + "/" + c.file;
        c.spoil(read_bytes(path), path);
        RunOptions options;
        options.cwd = "/";  // the models are found beside the executable
        options.timeout_s = 120;
        const RunResult r = run_program({dir + "/" + program_name()}, options);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1) << r.err;  // a fatal stop, not a signal
        EXPECT_EQ(last_line(r.err), std::string("no meshes in ") + c.file) << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    }
}

// The bush with the bytes of its PNG spoilt after the signature: the file is
// whole, only the picture inside cannot be decoded.
static void spoil_texture(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_bytes(path);
    ASSERT_GT(bytes.size(), 28u);
    Glb glb = take_apart(bytes);
    ASSERT_EQ(glb.json["images"].size(), 1u);
    const nlohmann::json& view = glb.json["bufferViews"][glb.json["images"][0]["bufferView"].get<int>()];
    const size_t start = in_rest(view);
    const size_t length = view["byteLength"].get<size_t>();
    ASSERT_LE(start + length, glb.rest.size());
    ASSERT_EQ(memcmp(glb.rest.data() + start, "\x89PNG", 4), 0);
    for (size_t i = 8; i < length; i++) glb.rest[start + i] = (uint8_t)(0xA5 ^ i);
    write_bytes(path, put_together(glb));
}

TEST(BrokenModels, ATextureThatCannotBeDecodedLeavesTheSceneRunning)
{
    const std::string dir = stage("broken-texture");
    spoil_texture(dir + "/" + BUSH);
    const std::string shots = make_temp_dir("broken-texture-shots");
    RunOptions options;
    options.cwd = "/";
    options.timeout_s = 900;  // software GL
    // raylib reports "File saved" before it closes the file; "Image
    // exported" comes once the picture is complete on disk.
    options.stop_on_output = "shot_030.png] Image exported successfully";
    const RunResult r = run_program({dir + "/" + program_name(), "--shots", shots}, options);
    ASSERT_FALSE(r.timed_out);
    EXPECT_TRUE(r.stopped) << "status " << r.status << "\n" << r.err;
    // raylib tried the picture and said so, and went on with its default.
    EXPECT_NE(r.out.find("IMAGE: Failed to load image data"), std::string::npos) << r.out;
    Picture first;
    EXPECT_TRUE(load_png(shots + "/shot_030.png", &first));
    EXPECT_EQ(first.width, 1280);
    EXPECT_EQ(first.height, 800);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}
