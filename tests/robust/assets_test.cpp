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
    // The last line on standard error; nullptr for "no meshes in FILE".
    const char* stop = nullptr;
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

static nlohmann::json& attribute_accessor(Glb* glb, const char* attribute)
{
    return glb->json["accessors"][first_primitive(glb)["attributes"][attribute].get<int>()];
}

// Appends bytes to the binary chunk as a buffer view of their own; its index.
static int append_view(Glb* glb, const std::vector<uint8_t>& bytes)
{
    uint32_t chunk_length = 0;
    memcpy(&chunk_length, glb->rest.data(), 4);
    const uint32_t start = (chunk_length + 3) / 4 * 4;
    glb->rest.resize(8 + start + (bytes.size() + 3) / 4 * 4, 0);
    memcpy(glb->rest.data() + 8 + start, bytes.data(), bytes.size());
    put_u32(&glb->rest, 0, (uint32_t)glb->rest.size() - 8);
    glb->json["buffers"][0]["byteLength"] = glb->rest.size() - 8;
    glb->json["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", start}, {"byteLength", bytes.size()}});
    return (int)glb->json["bufferViews"].size() - 1;
}

// The first primitive's JOINTS_0 bytes, as they are now.
static std::vector<uint8_t> joint_bytes(Glb* glb)
{
    const nlohmann::json& accessor = attribute_accessor(glb, "JOINTS_0");
    EXPECT_EQ(accessor["componentType"].get<int>(), 5121);  // unsigned byte
    const size_t start = in_rest(glb->json["bufferViews"][accessor["bufferView"].get<int>()]) + accessor.value("byteOffset", 0);
    return std::vector<uint8_t>(glb->rest.begin() + (long)start, glb->rest.begin() + (long)(start + 4 * accessor["count"].get<size_t>()));
}

// A second joint set, JOINTS_1 with the given bytes weighted by WEIGHTS_0's
// weights again.
static void add_second_joint_set(Glb* glb, const std::vector<uint8_t>& joints)
{
    const int view = append_view(glb, joints);
    nlohmann::json& attributes = first_primitive(glb)["attributes"];
    glb->json["accessors"].push_back({{"bufferView", view},
                                      {"componentType", 5121},
                                      {"count", joints.size() / 4},
                                      {"type", "VEC4"}});
    attributes["JOINTS_1"] = glb->json["accessors"].size() - 1;
    attributes["WEIGHTS_1"] = attributes["WEIGHTS_0"];
}

// Where the path's file is, a FIFO with no writer.
static void make_fifo(const std::string& path)
{
    remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// The directory of the model at path, with a slash.
static std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// The walk's last key moved to seconds after its start.
static void last_walk_key_at(Glb* glb, float seconds)
{
    for (const nlohmann::json& animation : glb->json["animations"]) {
        if (animation["name"] != "Armature|Walk") continue;
        nlohmann::json& input = glb->json["accessors"][animation["samplers"][0]["input"].get<int>()];
        ASSERT_EQ(input["componentType"].get<int>(), 5126);  // float
        const size_t at = in_rest(glb->json["bufferViews"][input["bufferView"].get<int>()]) + input.value("byteOffset", 0) +
                          4 * (input["count"].get<size_t>() - 1);
        ASSERT_LE(at + 4, glb->rest.size());
        memcpy(glb->rest.data() + at, &seconds, 4);
        input["max"] = nlohmann::json::array({seconds});
        return;
    }
    FAIL() << "no walk animation";
}

// Every rotation of the walk sampled from keys spread evenly over seconds.
static void walk_rotations_keyed(Glb* glb, size_t keys, float seconds)
{
    std::vector<uint8_t> times(4 * keys);
    std::vector<uint8_t> rotations(16 * keys);
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t k = 0; k < keys; k++) {
        const float time = seconds * (float)k / (float)(keys - 1);
        memcpy(times.data() + 4 * k, &time, 4);
        memcpy(rotations.data() + 16 * k, identity, 16);
    }
    nlohmann::json& accessors = glb->json["accessors"];
    accessors.push_back({{"bufferView", append_view(glb, times)},
                         {"componentType", 5126},
                         {"count", keys},
                         {"type", "SCALAR"},
                         {"min", nlohmann::json::array({0.0f})},
                         {"max", nlohmann::json::array({seconds})}});
    accessors.push_back({{"bufferView", append_view(glb, rotations)}, {"componentType", 5126}, {"count", keys}, {"type", "VEC4"}});
    for (nlohmann::json& animation : glb->json["animations"]) {
        if (animation["name"] != "Armature|Walk") continue;
        for (const nlohmann::json& channel : animation["channels"]) {
            if (channel["target"]["path"] != "rotation") continue;
            nlohmann::json& sampler = animation["samplers"][channel["sampler"].get<int>()];
            sampler["input"] = accessors.size() - 2;
            sampler["output"] = accessors.size() - 1;
        }
    }
}

static std::function<void(const std::vector<uint8_t>&, const std::string&)> walk_lasting(float seconds)
{
    return [seconds](const std::vector<uint8_t>& good, const std::string& path) {
        Glb glb = take_apart(good);
        last_walk_key_at(&glb, seconds);
        write_bytes(path, put_together(glb));
    };
}

// The copy of the program in dir, from another working directory, until it
// has printed the walk speed it measured (then it is stopped).
static RunResult run_to_the_walk_speed(const std::string& dir)
{
    RunOptions options;
    options.cwd = "/";
    options.timeout_s = 120;
    options.stop_on_output = "m/s\n";
    return run_program({dir + "/" + program_name()}, options);
}

// The edits above change one thing each: a file taken apart and put back
// together unchanged is a character the program loads.
TEST(BrokenModels, AFileRewrittenUnchangedStillLoads)
{
    const std::string dir = stage("rewritten");
    const std::string path = dir + "/" + CHARACTER;
    write_bytes(path, put_together(take_apart(read_bytes(path))));
    const RunResult r = run_to_the_walk_speed(dir);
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
        // Shapes that crash, hang or fool raylib 6.0's loader past the checks above.
        {"a prop's primitive with no POSITION", BUSH,
         edit([](Glb* glb) { glb->json["meshes"][0]["primitives"][1]["attributes"].erase("POSITION"); })},
        {"POSITION in no buffer view (zeros)", CHARACTER, edit([](Glb* glb) {
             attribute_accessor(glb, "POSITION").erase("bufferView");
             attribute_accessor(glb, "POSITION").erase("byteOffset");
         })},
        {"JOINTS_0 in no buffer view (zeros)", CHARACTER, edit([](Glb* glb) {
             attribute_accessor(glb, "JOINTS_0").erase("bufferView");
             attribute_accessor(glb, "JOINTS_0").erase("byteOffset");
         })},
        {"POSITION in a buffer with no data", CHARACTER, edit([](Glb* glb) {
             nlohmann::json& view = glb->json["bufferViews"][attribute_accessor(glb, "POSITION")["bufferView"].get<int>()];
             glb->json["buffers"].push_back({{"byteLength", view.value("byteOffset", 0) + view["byteLength"].get<int>()}});
             view["buffer"] = glb->json["buffers"].size() - 1;
         })},
        {"an embedded image with no mimeType", BUSH, edit([](Glb* glb) { glb->json["images"][0].erase("mimeType"); })},
        {"an embedded image's view with a byteStride", BUSH, edit([](Glb* glb) {
             glb->json["bufferViews"][glb->json["images"][0]["bufferView"].get<int>()]["byteStride"] = 4;
         })},
        {"JOINTS_1 beyond the skin, JOINTS_0 within it", CHARACTER, edit([](Glb* glb) {
             add_second_joint_set(glb, std::vector<uint8_t>(joint_bytes(glb).size(), 250));
         })},
        {"a FIFO by the character's name", CHARACTER,
         [](const std::vector<uint8_t>&, const std::string& path) { make_fifo(path); }},
        {"a FIFO by a prop's name", BUSH, [](const std::vector<uint8_t>&, const std::string& path) { make_fifo(path); }},
        {"a buffer in a FIFO", CHARACTER,
         [](const std::vector<uint8_t>& good, const std::string& path) {
             Glb glb = take_apart(good);
             glb.json["buffers"].push_back({{"uri", "more.bin"}, {"byteLength", 4}});
             write_bytes(path, put_together(glb));
             make_fifo(folder_of(path) + "more.bin");
         }},
        // raylib would allocate 60 keyframes a second of the longest for every bone.
        {"a walk whose last key is at 1e4 s", CHARACTER, walk_lasting(1e4f), "could not measure the walk speed"},
        {"a walk whose last key is at 1e5 s", CHARACTER, walk_lasting(1e5f), "could not measure the walk speed"},
        {"a walk whose last key is at 3e7 s", CHARACTER, walk_lasting(3e7f), "could not measure the walk speed"},
        // ... and search each channel's keys from the first for every keyframe.
        {"a walk of 100 s with 100,000 keys to each rotation", CHARACTER,
         edit([](Glb* glb) { walk_rotations_keyed(glb, 100000, 100.0f); }), "could not measure the walk speed"},
        {"a skinned prop with a key at 1e5 s", BUSH,
         [](const std::vector<uint8_t>&, const std::string& path) {
             const std::string character = path.substr(0, path.size() - strlen(BUSH)) + CHARACTER;
             Glb glb = take_apart(read_bytes(character));
             last_walk_key_at(&glb, 1e5f);
             write_bytes(path, put_together(glb));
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
        EXPECT_FALSE(r.timed_out);
        if (r.timed_out) continue;
        EXPECT_EQ(r.status, 1) << r.err;  // a fatal stop, not a signal
        EXPECT_EQ(last_line(r.err), c.stop != nullptr ? std::string(c.stop) : std::string("no meshes in ") + c.file)
            << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    }
}

struct ReadableCase {
    const char* what;
    // Given the good character's bytes, writes what takes its place at path.
    std::function<void(const std::vector<uint8_t>& good, const std::string& path)> spoil;
    const char* said;  // what raylib's log says of it, or nullptr
};

// Odd shapes that raylib reads right, or survives, load as before: the
// character is measured as the good one.
TEST(BrokenModels, ShapesRaylibHandlesStillLoad)
{
    const ReadableCase cases[] = {
        // A texture that cannot be read is raylib's warning, like one it cannot decode.
        {"the material's image in a FIFO",
         [](const std::vector<uint8_t>& good, const std::string& path) {
             Glb glb = take_apart(good);
             glb.json["images"] = nlohmann::json::array({{{"uri", "skin.png"}}});
             glb.json["textures"] = nlohmann::json::array({{{"source", 0}}});
             glb.json["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 0}};
             write_bytes(path, put_together(glb));
             make_fifo(folder_of(path) + "skin.png");
         },
         "skin.png] Not a regular file, not read"},
        // raylib skins with the last set of joints and weights.
        {"JOINTS_0 beyond the skin, the last set JOINTS_1 within it", edit([](Glb* glb) {
             const std::vector<uint8_t> good = joint_bytes(glb);
             joints_beyond_the_skin(glb);
             add_second_joint_set(glb, good);
         }),
         nullptr},
        // raylib never reads an image no material uses.
        {"an image with no mimeType that no material uses",
         edit([](Glb* glb) { glb->json["images"].push_back({{"bufferView", 0}}); }), nullptr},
    };
    for (const ReadableCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = stage("readable");
        const std::string path = dir + "/" + CHARACTER;
        c.spoil(read_bytes(path), path);
        const RunResult r = run_to_the_walk_speed(dir);
        EXPECT_TRUE(r.stopped) << "status " << r.status << "\n" << r.err;
        EXPECT_NE(r.out.find("speed 1.200 m/s"), std::string::npos) << r.out;
        if (c.said != nullptr) {
            EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        }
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
