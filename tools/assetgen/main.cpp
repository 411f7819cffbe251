// pelvora-assetgen OUT_DIR: writes the character and the meadow's prop
// models as .glb files under OUT_DIR/character and OUT_DIR/nature.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "assetgen.h"

struct Output {
    const char* path;
    Model3D (*make)();
};

#define PROP_OUTPUT(kind, name) {"nature/" #name ".glb", make_##name},
static const Output OUTPUTS[] = {
    {"character/adventurer.glb", make_character},
    PELVORA_PROPS(PROP_OUTPUT)
};
#undef PROP_OUTPUT

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pelvora-assetgen OUT_DIR\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    try {
        for (const Output& o : OUTPUTS) {
            std::filesystem::path path = out / o.path;
            std::filesystem::create_directories(path.parent_path());
            std::vector<unsigned char> bytes = encode_glb(o.make());
            // Written under a temporary name first, so a build that stops
            // half-way never leaves a truncated model behind.
            std::filesystem::path temp = path;
            temp += ".part";
            FILE* f = std::fopen(temp.c_str(), "wb");
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
                std::fprintf(stderr, "pelvora-assetgen: cannot write %s\n", temp.c_str());
                return 1;
            }
            std::filesystem::rename(temp, path);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelvora-assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
