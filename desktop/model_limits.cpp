#include "model_limits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "image_header.h"

// Wide enough for offset + stride x count of any two 64-bit sizes.
using Extent = unsigned __int128;

static uint32_t little_endian_32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool json_within_bounds(const unsigned char* file, size_t size)
{
    const unsigned char* text = file;
    size_t length = size;
    // A binary glTF's JSON chunk; a chunk cut short is cgltf's to refuse.
    if (size >= 20 && memcmp(file, "glTF", 4) == 0) {
        text = file + 20;
        const size_t chunk = little_endian_32(file + 12);
        length = chunk < size - 20 ? chunk : size - 20;
    }
    if (length > MOST_JSON_BYTES) return false;
    // Brackets and braces count outside strings only; a backslash in a
    // string escapes the character after it, as cgltf's tokenizer reads it.
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < length; i++) {
        const unsigned char c = text[i];
        if (in_string) {
            if (c == '\\') i++;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MOST_JSON_DEPTH) return false;
        } else if (c == ']' || c == '}') {
            depth--;
        }
    }
    return true;
}

bool nodes_within_bounds(const cgltf_data* data)
{
    if (data->nodes_count > MOST_NODES) return false;
    // At most MOST_NODES x MOST_NODE_DEPTH steps, and a cycle ends at the bound.
    for (cgltf_size n = 0; n < data->nodes_count; n++) {
        int depth = 1;
        for (const cgltf_node* node = &data->nodes[n]; node->parent != nullptr; node = node->parent) {
            if (++depth > MOST_NODE_DEPTH) return false;
        }
    }
    return true;
}

static bool within(Extent end, cgltf_size size)
{
    return end <= (Extent)size;
}

static bool sparse_within_bounds(const cgltf_accessor_sparse& sparse, cgltf_size element_size)
{
    const cgltf_size index_size = cgltf_component_size(sparse.indices_component_type);
    if (index_size == 0 || sparse.indices_buffer_view == nullptr || sparse.values_buffer_view == nullptr) return false;
    return within((Extent)sparse.indices_byte_offset + (Extent)index_size * sparse.count,
                  sparse.indices_buffer_view->size) &&
           within((Extent)sparse.values_byte_offset + (Extent)element_size * sparse.count,
                  sparse.values_buffer_view->size);
}

bool accessors_within_bounds(const cgltf_data* data)
{
    for (cgltf_size v = 0; v < data->buffer_views_count; v++) {
        const cgltf_buffer_view& view = data->buffer_views[v];
        if (view.buffer != nullptr && !within((Extent)view.offset + view.size, view.buffer->size)) return false;
    }
    for (cgltf_size a = 0; a < data->accessors_count; a++) {
        const cgltf_accessor& accessor = data->accessors[a];
        const cgltf_size element_size = cgltf_calc_size(accessor.type, accessor.component_type);
        if (element_size == 0) return false;
        if (accessor.buffer_view == nullptr) {
            if ((double)accessor.count * (double)element_size > MOST_VIEWLESS_ACCESSOR_BYTES) return false;
        } else if (accessor.count > 0) {
            const Extent end = (Extent)accessor.offset + (Extent)accessor.stride * (accessor.count - 1) + element_size;
            if (!within(end, accessor.buffer_view->size)) return false;
        }
        if (accessor.is_sparse && !sparse_within_bounds(accessor.sparse, element_size)) return false;
    }
    return true;
}

bool meshes_within_bounds(const cgltf_data* data)
{
    double vertices = 0.0;
    double indices = 0.0;
    for (cgltf_size n = 0; n < data->nodes_count; n++) {
        const cgltf_mesh* mesh = data->nodes[n].mesh;
        for (cgltf_size p = 0; mesh != nullptr && p < mesh->primitives_count; p++) {
            const cgltf_primitive& primitive = mesh->primitives[p];
            // cgltf_validate has made every attribute of a primitive as long as the first.
            if (primitive.attributes_count > 0) vertices += (double)primitive.attributes[0].data->count;
            if (primitive.indices != nullptr) indices += (double)primitive.indices->count;
        }
    }
    return vertices <= MOST_PLACED_VERTICES && indices <= MOST_PLACED_INDICES;
}

// The decoded size of one image and whether it fits the driver.
struct ImageCost {
    double bytes;
    bool fits;
};

static std::vector<unsigned char> read_regular_file(const std::string& path)
{
    std::vector<unsigned char> bytes;
    struct stat status;
    // raylib reads no other kind of file for a texture (the loader's
    // callback refuses it), and a FIFO would wait here for a writer.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    bytes.resize((size_t)status.st_size);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
    fclose(file);
    return bytes;
}

// The image's bytes as raylib finds them: in a buffer view, in a data URI
// in base64, or in a file named relative to the model's folder.
static std::vector<unsigned char> image_bytes(const cgltf_image& image, const std::string& folder)
{
    std::vector<unsigned char> bytes;
    if (image.buffer_view != nullptr) {
        const cgltf_buffer_view& view = *image.buffer_view;
        if (view.buffer == nullptr || view.buffer->data == nullptr) return bytes;
        const unsigned char* start = (const unsigned char*)view.buffer->data + view.offset;
        bytes.assign(start, start + view.size);
        return bytes;
    }
    if (image.uri == nullptr) return bytes;
    if (strncmp(image.uri, "data:", 5) != 0) return read_regular_file(folder + image.uri);
    const char* comma = strchr(image.uri, ',');
    if (comma == nullptr || comma - image.uri < 7 || strncmp(comma - 7, ";base64", 7) != 0) return bytes;
    const char* base64 = comma + 1;
    size_t length = strlen(base64);
    cgltf_size size = length / 4 * 3;
    while (length > 0 && base64[length - 1] == '=' && size > 0) {
        length--;
        size--;
    }
    void* decoded = nullptr;
    cgltf_options options = {};
    if (size > 0 && cgltf_load_buffer_base64(&options, size, base64, &decoded) == cgltf_result_success)
        bytes.assign((unsigned char*)decoded, (unsigned char*)decoded + size);
    free(decoded);
    return bytes;
}

static ImageCost image_cost(const cgltf_image& image, const std::string& folder, int most_texture_size)
{
    const std::vector<unsigned char> bytes = image_bytes(image, folder);
    int width = 0, height = 0, channels = 0, channel_bytes = 0;
    // One that no decoder takes is raylib's warning and its default texture.
    if (bytes.empty() || !image_header(bytes.data(), bytes.size(), &width, &height, &channels, &channel_bytes))
        return {0.0, true};
    const bool fits = most_texture_size <= 0 || (width <= most_texture_size && height <= most_texture_size);
    return {(double)width * (double)height * (double)channels * (double)channel_bytes, fits};
}

bool images_within_budget(const cgltf_data* data, const char* path, int most_texture_size)
{
    const char* slash = strrchr(path, '/');
    const std::string folder = slash == nullptr ? std::string() : std::string(path, (size_t)(slash - path + 1));
    // Each image is read once, however many materials use it.
    std::vector<ImageCost> costs(data->images_count, ImageCost{-1.0, true});
    double bytes = 0.0;
    for (cgltf_size m = 0; m < data->materials_count; m++) {
        const cgltf_material& material = data->materials[m];
        const cgltf_texture_view* views[] = {&material.pbr_metallic_roughness.base_color_texture,
                                             &material.pbr_metallic_roughness.metallic_roughness_texture,
                                             &material.normal_texture, &material.occlusion_texture,
                                             &material.emissive_texture};
        for (const cgltf_texture_view* view : views) {
            if (view->texture == nullptr || view->texture->image == nullptr) continue;
            const cgltf_size i = (cgltf_size)(view->texture->image - data->images);
            if (costs[i].bytes < 0.0) costs[i] = image_cost(data->images[i], folder, most_texture_size);
            if (!costs[i].fits) return false;
            bytes += costs[i].bytes;
            if (bytes > MOST_IMAGE_BYTES) return false;
        }
    }
    return true;
}
