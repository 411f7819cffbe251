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
#include <zlib.h>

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

// The file of the given JSON text and the binary chunk after it.
static std::vector<uint8_t> put_together(std::string text, const std::vector<uint8_t>& rest)
{
    while (text.size() % 4 != 0) text += ' ';
    std::vector<uint8_t> bytes(20 + text.size() + rest.size());
    put_u32(&bytes, 0, 0x46546C67);  // "glTF"
    put_u32(&bytes, 4, 2);
    put_u32(&bytes, 8, (uint32_t)bytes.size());
    put_u32(&bytes, 12, (uint32_t)text.size());
    put_u32(&bytes, 16, 0x4E4F534A);  // "JSON"
    memcpy(bytes.data() + 20, text.data(), text.size());
    memcpy(bytes.data() + 20 + text.size(), rest.data(), rest.size());
    return bytes;
}

static std::vector<uint8_t> put_together(const Glb& glb)
{
    return put_together(glb.json.dump(), glb.rest);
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

// Nested arrays `depth` deep in the file's top-level extras, which cgltf
// skips bracket by bracket. Spliced into the text: a JSON library would
// recurse as deep to write them.
static std::function<void(const std::vector<uint8_t>&, const std::string&)> nested(size_t depth)
{
    return [depth](const std::vector<uint8_t>& good, const std::string& path) {
        const Glb glb = take_apart(good);
        const std::string text = glb.json.dump();
        ASSERT_EQ(text[0], '{');
        const std::string extras = "\"extras\":" + std::string(depth, '[') + std::string(depth, ']') + ",";
        write_bytes(path, put_together("{" + extras + text.substr(1), glb.rest));
    };
}

// A chain of `length` nodes, each the only child of the one before, the first
// a root of the scene.
static void chain_of_nodes(Glb* glb, size_t length)
{
    nlohmann::json& nodes = glb->json["nodes"];
    const size_t first = nodes.size();
    for (size_t i = 0; i < length; i++) {
        nlohmann::json node = nlohmann::json::object();
        if (i + 1 < length) node["children"] = nlohmann::json::array({first + i + 1});
        nodes.push_back(node);
    }
    glb->json["scenes"][0]["nodes"].push_back(first);
}

// Points the accessor at a copy of its buffer view whose byteStride makes
// offset + stride x (count - 1) + the element's size wrap, in 64 bits, to
// within the view.
static void stride_that_wraps(Glb* glb, nlohmann::json& accessor, uint64_t element_size)
{
    const uint64_t steps = accessor["count"].get<uint64_t>() - 1;
    const uint64_t stride = UINT64_MAX / steps + 1;
    const uint64_t end = accessor.value("byteOffset", (uint64_t)0) + stride * steps + element_size;
    nlohmann::json view = glb->json["bufferViews"][accessor["bufferView"].get<int>()];
    ASSERT_LE(end, view["byteLength"].get<uint64_t>());
    ASSERT_LT(stride, (uint64_t)1 << 63);  // cgltf reads it as a signed number
    view["byteStride"] = stride;
    glb->json["bufferViews"].push_back(view);
    accessor["bufferView"] = glb->json["bufferViews"].size() - 1;
}

// A channel of the walk with no keys, turning the skin's second joint, its
// sampler's accessors placed just after a float of `seconds`: the float that
// raylib takes for the last key.
static void zero_key_channel(Glb* glb, float seconds)
{
    std::vector<uint8_t> before(4);
    memcpy(before.data(), &seconds, 4);
    const int view = append_view(glb, before);
    nlohmann::json& accessors = glb->json["accessors"];
    for (const char* type : {"SCALAR", "VEC4"})
        accessors.push_back({{"bufferView", view}, {"byteOffset", 4}, {"componentType", 5126}, {"count", 0}, {"type", type}});
    for (nlohmann::json& animation : glb->json["animations"]) {
        if (animation["name"] != "Armature|Walk") continue;
        animation["samplers"].push_back({{"input", accessors.size() - 2}, {"output", accessors.size() - 1}});
        animation["channels"].push_back({{"sampler", animation["samplers"].size() - 1},
                                         {"target", {{"node", glb->json["skins"][0]["joints"][1]}, {"path", "rotation"}}}});
        return;
    }
    FAIL() << "no walk animation";
}

static std::function<void(const std::vector<uint8_t>&, const std::string&)> walk_with_zero_keys_after(float seconds)
{
    return [seconds](const std::vector<uint8_t>& good, const std::string& path) {
        Glb glb = take_apart(good);
        zero_key_channel(&glb, seconds);
        write_bytes(path, put_together(glb));
    };
}

// The fence's segment shrunk a million times along x and z, as tall as
// before: 2.3 micrometres long.
static void fence_shrunk(Glb* glb)
{
    nlohmann::json& accessor = attribute_accessor(glb, "POSITION");
    ASSERT_EQ(accessor["componentType"].get<int>(), 5126);  // float
    const nlohmann::json& view = glb->json["bufferViews"][accessor["bufferView"].get<int>()];
    const size_t stride = view.value("byteStride", 12);
    const size_t start = in_rest(view) + accessor.value("byteOffset", 0);
    const size_t count = accessor["count"].get<size_t>();
    ASSERT_LE(start + stride * (count - 1) + 12, glb->rest.size());
    for (size_t v = 0; v < count; v++) {
        for (size_t axis : {0u, 2u}) {
            float value = 0.0f;
            uint8_t* at = glb->rest.data() + start + stride * v + 4 * axis;
            memcpy(&value, at, 4);
            value *= 1e-6f;
            memcpy(at, &value, 4);
        }
    }
    for (const char* bound : {"min", "max"}) {
        accessor[bound][0] = accessor[bound][0].get<float>() * 1e-6f;
        accessor[bound][2] = accessor[bound][2].get<float>() * 1e-6f;
    }
}

static void put_u32_be(std::vector<uint8_t>* bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) bytes->push_back((uint8_t)(value >> shift));
}

static void png_chunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data)
{
    put_u32_be(png, (uint32_t)data.size());
    const size_t start = png->size();
    png->insert(png->end(), type, type + 4);
    png->insert(png->end(), data.begin(), data.end());
    put_u32_be(png, (uint32_t)crc32(0, png->data() + start, (uInt)(png->size() - start)));
}

// A whole, valid RGBA PNG of size x size black pixels: 4.6 MB of file for
// size 16384, 1 GiB once decoded.
static std::vector<uint8_t> black_png(uint32_t size)
{
    std::vector<uint8_t> header;
    put_u32_be(&header, size);
    put_u32_be(&header, size);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, no interlace
    // Each row is its filter byte (none) and its pixels, all zero.
    const std::vector<uint8_t> row((size_t)size * 4 + 1, 0);
    std::vector<uint8_t> compressed;
    z_stream stream = {};
    EXPECT_EQ(deflateInit(&stream, 1), Z_OK);
    std::vector<uint8_t> out(1 << 16);
    for (uint32_t y = 0; y <= size; y++) {
        const bool last = y == size;
        stream.next_in = (Bytef*)row.data();
        stream.avail_in = last ? 0 : (uInt)row.size();
        do {
            stream.next_out = out.data();
            stream.avail_out = (uInt)out.size();
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png_chunk(&png, "IHDR", header);
    png_chunk(&png, "IDAT", compressed);
    png_chunk(&png, "IEND", {});
    return png;
}

// A GIF of 34 bytes whose one frame is width x height pixels: stb_image
// decodes it into four bytes a pixel, twice over, and one more.
static std::vector<uint8_t> gif_claiming(uint16_t width, uint16_t height)
{
    const uint8_t w0 = (uint8_t)width, w1 = (uint8_t)(width >> 8), h0 = (uint8_t)height, h1 = (uint8_t)(height >> 8);
    return {'G', 'I', 'F', '8', '9', 'a', w0, w1, h0, h1, 0x80, 0, 0,  // a global table of two colours
            0, 0, 0, 255, 255, 255,
            ',', 0, 0, 0, 0, w0, w1, h0, h1, 0,  // the frame
            2, 1, 0x2C, 0,  // LZW: the clear code, then the end
            ';'};
}

// A BMP of 54 bytes, its header alone, claiming 16384 x 16384 pixels of three
// bytes each: stb_image reads the missing pixels as zeros.
static std::vector<uint8_t> bmp_claiming_16384()
{
    std::vector<uint8_t> bmp(54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_u32(&bmp, 2, 54);
    put_u32(&bmp, 10, 54);  // the pixels start where the file ends
    put_u32(&bmp, 14, 40);
    put_u32(&bmp, 18, 16384);
    put_u32(&bmp, 22, 16384);
    bmp[26] = 1;   // one plane
    bmp[28] = 24;  // bits a pixel
    return bmp;
}

// The bush's one image replaced by these bytes, still said to be a PNG:
// raylib hands it to stb_image, which goes by the bytes.
static std::function<void(const std::vector<uint8_t>&, const std::string&)> bush_image(std::vector<uint8_t> (*image)())
{
    return [image](const std::vector<uint8_t>& good, const std::string& path) {
        Glb glb = take_apart(good);
        glb.json["images"][0]["bufferView"] = append_view(&glb, image());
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
        // Rounds two: sizes that wrap, nesting and chains that take cgltf
        // minutes, keys before the first, and decoded images in gigabytes.
        {"a prop's vertex count of 2^62 + 1", BUSH, edit([](Glb* glb) {
             for (auto& attribute : first_primitive(glb)["attributes"].items())
                 glb->json["accessors"][attribute.value().get<int>()]["count"] = ((uint64_t)1 << 62) + 1;
         })},
        {"a prop's POSITION whose byteStride wraps its extent", BUSH,
         edit([](Glb* glb) { stride_that_wraps(glb, attribute_accessor(glb, "POSITION"), 12); })},
        {"the character's JOINTS_0 whose byteStride wraps its extent", CHARACTER,
         edit([](Glb* glb) { stride_that_wraps(glb, attribute_accessor(glb, "JOINTS_0"), 4); })},
        {"POSITION in a buffer file shorter than its byteLength", BUSH,
         [](const std::vector<uint8_t>& good, const std::string& path) {
             Glb glb = take_apart(good);
             nlohmann::json& view = glb.json["bufferViews"][attribute_accessor(&glb, "POSITION")["bufferView"].get<int>()];
             glb.json["buffers"].push_back({{"uri", "more.bin"}, {"byteLength", view.value("byteOffset", 0) + view["byteLength"].get<int>()}});
             view["buffer"] = glb.json["buffers"].size() - 1;
             write_bytes(path, put_together(glb));
             write_bytes(folder_of(path) + "more.bin", {0, 0, 0, 0});
         }},
        {"JSON nested 10^6 deep in the character", CHARACTER, nested(1000000)},
        {"JSON nested 300,000 deep in a prop", BUSH, nested(300000)},
        {"a chain of 200,000 nodes", BUSH, edit([](Glb* glb) { chain_of_nodes(glb, 200000); })},
        // raylib loads a mesh once for each node that places it: 1.9 GB.
        {"3,000 nodes placing the bush's mesh", BUSH, edit([](Glb* glb) {
             for (int i = 0; i < 3000; i++) {
                 glb->json["scenes"][0]["nodes"].push_back(glb->json["nodes"].size());
                 glb->json["nodes"].push_back({{"mesh", 0}});
             }
         })},
        {"a walk channel with no keys after a float of 1e4", CHARACTER, walk_with_zero_keys_after(1e4f),
         "could not measure the walk speed"},
        {"a walk channel with no keys after a float of 1e5", CHARACTER, walk_with_zero_keys_after(1e5f),
         "could not measure the walk speed"},
        {"a fence segment 2.3 micrometres long", "assets/nature/fence.glb", edit(fence_shrunk),
         "implausible fence size in assets/nature/fence.glb"},
        {"a 16384 x 16384 PNG", BUSH, bush_image([] { return black_png(16384); })},
        {"a 34-byte GIF of 16384 x 16384", BUSH, bush_image([] { return gif_claiming(16384, 16384); })},
        {"a 54-byte BMP of 16384 x 16384", BUSH, bush_image(bmp_claiming_16384)},
        {"a GIF of 65535 x 1, wider than the driver's largest texture", BUSH,
         bush_image([] { return gif_claiming(65535, 1); })},
        {"a metallic-roughness map of 16384 x 16384", BUSH, edit([](Glb* glb) {
             glb->json["images"].push_back({{"bufferView", append_view(glb, gif_claiming(16384, 16384))}, {"mimeType", "image/png"}});
             glb->json["textures"].push_back({{"source", glb->json["images"].size() - 1}});
             glb->json["materials"][0]["pbrMetallicRoughness"]["metallicRoughnessTexture"] = {{"index", glb->json["textures"].size() - 1}};
         })},
        // 256 x 256 RGBA each time: 100 MiB in all.
        {"400 materials naming the one image", BUSH, edit([](Glb* glb) {
             const nlohmann::json leaves = glb->json["materials"][0];
             ASSERT_TRUE(leaves["pbrMetallicRoughness"].contains("baseColorTexture"));
             while (glb->json["materials"].size() < 400) glb->json["materials"].push_back(leaves);
         })},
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
