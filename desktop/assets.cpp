#include "assets.h"

#include <sys/stat.h>

#include <cstring>

#include <GL/gl.h>
#include <cgltf.h>

#include "fatal.h"
#include "model_limits.h"

// What the check before LoadModel makes of a file.
enum ModelCheck { Readable, Unreadable, AnimationsTooLong };

// raylib's glTF loaders sample animations at this rate (GLTF_FRAMERATE).
static const float RAYLIB_KEYFRAME_RATE = 60.0f;
// raylib keeps a vertex's joints in one byte each.
static const cgltf_size RAYLIB_MOST_JOINTS = 256;

// Only regular files are read: opening a FIFO waits for a writer that may
// never come, and a directory has no size. A missing file is left to the
// reader, which says so.
static bool other_than_regular(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && !S_ISREG(status.st_mode);
}

// *size is the size the file is said to have, or 0 for any: a buffer's file
// shorter than its byteLength would be read past its end (neither cgltf nor
// raylib compares the two).
static cgltf_result read_whole_file(const cgltf_memory_options*, const cgltf_file_options*, const char* path,
                                    cgltf_size* size, void** data)
{
    const cgltf_size declared = *size;
    *data = nullptr;
    *size = 0;
    if (other_than_regular(path)) return cgltf_result_io_error;
    int bytes = 0;
    *data = LoadFileData(path, &bytes);
    if (*data == nullptr) return cgltf_result_io_error;
    *size = (cgltf_size)bytes;
    if (*size < declared) {
        UnloadFileData((unsigned char*)*data);
        *data = nullptr;
        *size = 0;
        return cgltf_result_data_too_short;
    }
    return cgltf_result_success;
}

static void release_whole_file(const cgltf_memory_options*, const cgltf_file_options*, void* data, cgltf_size)
{
    UnloadFileData((unsigned char*)data);
}

// raylib's file reader while it loads a model, so that an image that is no
// regular file is a texture raylib could not load, as one it cannot decode.
// Everything else goes to raylib's own reader, with its own log lines.
static unsigned char* load_regular_file(const char* path, int* size)
{
    *size = 0;
    if (other_than_regular(path)) {
        TraceLog(LOG_WARNING, "FILEIO: [%s] Not a regular file, not read", path);
        return nullptr;
    }
    SetLoadFileDataCallback(nullptr);
    unsigned char* data = LoadFileData(path, size);
    SetLoadFileDataCallback(load_regular_file);
    return data;
}

// Whether every weighted joint of the primitive is one raylib can skin with:
// it skins on the CPU with the first skin's bone matrices, indexed by the
// vertex's joints wherever their weight is not zero. Of several JOINTS_n and
// WEIGHTS_n sets it keeps the last of each, in the file's order.
static bool joints_in_skin(const cgltf_primitive* primitive, cgltf_size joint_count)
{
    const cgltf_accessor* joints = nullptr;
    const cgltf_accessor* weights = nullptr;
    for (cgltf_size i = 0; i < primitive->attributes_count; i++) {
        const cgltf_attribute* attribute = &primitive->attributes[i];
        if (attribute->type == cgltf_attribute_type_joints) joints = attribute->data;
        if (attribute->type == cgltf_attribute_type_weights) weights = attribute->data;
    }
    if (joints == nullptr || weights == nullptr) return true;
    const cgltf_size most = joint_count < RAYLIB_MOST_JOINTS ? joint_count : RAYLIB_MOST_JOINTS;
    for (cgltf_size v = 0; v < joints->count; v++) {
        cgltf_uint joint[4] = {};
        cgltf_float weight[4] = {};
        if (!cgltf_accessor_read_uint(joints, v, joint, 4)) return false;
        if (!cgltf_accessor_read_float(weights, v, weight, 4)) return false;
        for (int k = 0; k < 4; k++) {
            if (weight[k] != 0.0f && joint[k] >= most) return false;
        }
    }
    return true;
}

// raylib copies a vertex attribute or the indices straight out of their
// buffer view's data: an accessor with no view (all zeros), or a view of a
// buffer with no data, is a null pointer to it, and a sparse accessor is read
// without its substitutions. Indices without a view would be drawn as none.
static bool read_from_view(const cgltf_accessor* accessor)
{
    return accessor->buffer_view != nullptr && accessor->buffer_view->buffer->data != nullptr && !accessor->is_sparse;
}

// The attributes raylib's LoadGLTF reads (the others it never touches).
static bool raylib_reads(cgltf_attribute_type type)
{
    switch (type) {
    case cgltf_attribute_type_position:
    case cgltf_attribute_type_normal:
    case cgltf_attribute_type_tangent:
    case cgltf_attribute_type_texcoord:
    case cgltf_attribute_type_color:
    case cgltf_attribute_type_joints:
    case cgltf_attribute_type_weights:
        return true;
    default:
        return false;
    }
}

// A POSITION in one of the three layouts raylib reads: without one, its mesh
// has no vertices but its other attributes are still copied, past them.
static bool has_position(const cgltf_primitive* primitive)
{
    for (cgltf_size i = 0; i < primitive->attributes_count; i++) {
        const cgltf_attribute* attribute = &primitive->attributes[i];
        if (attribute->type != cgltf_attribute_type_position) continue;
        const cgltf_accessor* accessor = attribute->data;
        if (accessor->type == cgltf_type_vec3 && (accessor->component_type == cgltf_component_type_r_32f ||
                                                  accessor->component_type == cgltf_component_type_r_16u ||
                                                  accessor->component_type == cgltf_component_type_r_16))
            return true;
    }
    return false;
}

static bool primitive_readable(const cgltf_primitive* primitive, cgltf_size joint_count)
{
    if (!has_position(primitive)) return false;
    for (cgltf_size i = 0; i < primitive->attributes_count; i++) {
        const cgltf_attribute* attribute = &primitive->attributes[i];
        if (raylib_reads(attribute->type) && !read_from_view(attribute->data)) return false;
    }
    if (primitive->indices != nullptr && !read_from_view(primitive->indices)) return false;
    return joints_in_skin(primitive, joint_count);
}

// raylib decodes an image held in a buffer view by comparing its mimeType,
// never missing in a valid file, and copies the view with its byteStride
// (meant only for vertex data) between bytes, past its end.
static bool image_readable(const cgltf_texture_view& view)
{
    if (view.texture == nullptr || view.texture->image == nullptr) return true;
    const cgltf_image* image = view.texture->image;
    if (image->uri != nullptr || image->buffer_view == nullptr) return true;
    return image->mime_type != nullptr && image->buffer_view->stride <= 1;
}

// The textures raylib loads for a material: only those of the
// metallic-roughness flow.
static bool material_readable(const cgltf_material* material)
{
    if (!material->has_pbr_metallic_roughness) return true;
    return image_readable(material->pbr_metallic_roughness.base_color_texture) &&
           image_readable(material->pbr_metallic_roughness.metallic_roughness_texture) &&
           image_readable(material->normal_texture) && image_readable(material->occlusion_texture) &&
           image_readable(material->emissive_texture);
}

static bool in_skin(const cgltf_skin* skin, const cgltf_node* node)
{
    for (cgltf_size i = 0; i < skin->joints_count; i++)
        if (skin->joints[i] == node) return true;
    return false;
}

// raylib's animation loader gives every animation (int)(duration x 60) + 1
// keyframes of one Transform per joint of the first skin, the duration being
// the latest last key among the channels that move one of its joints, and
// for each keyframe searches the keys of those channels (at most all of them).
static bool animations_within_bound(const cgltf_data* data)
{
    if (data->skins_count == 0) return true;  // raylib loads no animation then
    const cgltf_skin* skin = &data->skins[0];
    double keyframe_bones = 0.0;
    double key_steps = 0.0;
    for (cgltf_size a = 0; a < data->animations_count; a++) {
        const cgltf_animation* animation = &data->animations[a];
        float duration = 0.0f;
        double keys = 0.0;
        for (cgltf_size c = 0; c < animation->channels_count; c++) {
            const cgltf_animation_channel* channel = &animation->channels[c];
            const cgltf_accessor* input = channel->sampler->input;
            // raylib takes the last key's time from the float before the
            // first key then, whatever it is: no bound holds.
            if (input->count == 0) return false;
            if (!in_skin(skin, channel->target_node)) continue;
            keys += (double)input->count;
            float time = 0.0f;
            if (!cgltf_accessor_read_float(input, input->count - 1, &time, 1)) continue;
            // As raylib takes it: a NaN never counts, an infinity does.
            duration = time > duration ? time : duration;
        }
        const float frames = duration * RAYLIB_KEYFRAME_RATE;
        // Also keeps raylib's conversion to int defined.
        if (!(frames < (float)MOST_KEYFRAME_BONES)) return false;
        const double keyframes = (double)(int)frames + 1.0;
        keyframe_bones += keyframes * (double)skin->joints_count;
        key_steps += keyframes * keys;
    }
    return keyframe_bones <= MOST_KEYFRAME_BONES && key_steps <= MOST_KEY_STEPS;
}

// A buffer in a data URI is decoded into an allocation of its byteLength,
// whatever the length of the text.
static bool base64_buffers_fit(const cgltf_data* data)
{
    for (cgltf_size b = 0; b < data->buffers_count; b++) {
        const char* uri = data->buffers[b].uri;
        if (uri != nullptr && strncmp(uri, "data:", 5) == 0 && data->buffers[b].size / 3 > strlen(uri) / 4 + 1)
            return false;
    }
    return true;
}

// The largest texture the driver takes; raylib would upload a larger one as
// nothing and draw it black.
static int most_texture_size()
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return (int)size;
}

static ModelCheck check_parsed(cgltf_data* data, const cgltf_options& options, const char* path)
{
    // Validation walks every node's chain to the root and reads indices
    // within extents it lets wrap: the bounds go first.
    bool readable = nodes_within_bounds(data) && base64_buffers_fit(data) &&
                    cgltf_load_buffers(&options, data, path) == cgltf_result_success &&
                    accessors_within_bounds(data) && cgltf_validate(data) == cgltf_result_success &&
                    meshes_within_bounds(data);
    cgltf_size joint_count = 0;
    if (readable && data->skins_count > 0) {
        const cgltf_skin* skin = &data->skins[0];
        readable = skin->joints_count > 0 && skin->joints[0]->parent != nullptr;
        joint_count = skin->joints_count;
    }
    // Only the triangle primitives of meshes that nodes place are loaded.
    for (cgltf_size n = 0; readable && n < data->nodes_count; n++) {
        const cgltf_mesh* mesh = data->nodes[n].mesh;
        for (cgltf_size p = 0; readable && mesh != nullptr && p < mesh->primitives_count; p++) {
            const cgltf_primitive* primitive = &mesh->primitives[p];
            if (primitive->type == cgltf_primitive_type_triangles) readable = primitive_readable(primitive, joint_count);
        }
    }
    for (cgltf_size m = 0; readable && m < data->materials_count; m++) readable = material_readable(&data->materials[m]);
    readable = readable && images_within_budget(data, path, most_texture_size());
    return !readable ? Unreadable : animations_within_bound(data) ? Readable : AnimationsTooLong;
}

// raylib's glTF loader trusts the file: it never validates the accessors, so
// one whose count runs past its buffer is read out of bounds; its skinning
// looks up any joint index a vertex names; its animation loader takes the
// first joint of the first skin and that joint's parent without looking; and
// it reads files without asking what they are; and it allocates, decodes and
// uploads whatever a file asks, however little the file holds (the bounds of
// model_limits.h). Such a file is one raylib cannot read: it gets the same
// answer as any other unreadable model, found by the same parser raylib uses.
static ModelCheck check_model(const char* path)
{
    if (other_than_regular(path)) return Unreadable;
    cgltf_options options = {};
    // Files are read as raylib reads them: cgltf's own reader would ask for
    // a huge allocation for a directory, whose size ftell gives as LONG_MAX.
    options.file.read = read_whole_file;
    options.file.release = release_whole_file;
    cgltf_size size = 0;
    void* file = nullptr;
    if (read_whole_file(nullptr, nullptr, path, &size, &file) != cgltf_result_success) return Unreadable;
    // Before cgltf parses it: its search for the end of a nested value is
    // quadratic in the depth.
    ModelCheck check = Unreadable;
    cgltf_data* data = nullptr;
    if (json_within_bounds((const unsigned char*)file, size) &&
        cgltf_parse(&options, file, size, &data) == cgltf_result_success) {
        check = check_parsed(data, options, path);
        cgltf_free(data);
    }
    release_whole_file(nullptr, nullptr, file, size);
    return check;
}

static Asset load_checked(const char* path, bool* animations_fit)
{
    if (!FileExists(path)) fatal("missing asset: %s", path);
    const ModelCheck check = check_model(path);
    if (check == Unreadable || (check == AnimationsTooLong && animations_fit == nullptr))
        fatal("no meshes in %s", path);
    if (animations_fit != nullptr) *animations_fit = check == Readable;

    SetLoadFileDataCallback(load_regular_file);
    Model model = LoadModel(path);
    SetLoadFileDataCallback(nullptr);
    // raylib hands back an empty model for a file it cannot read or parse.
    if (model.meshCount == 0) fatal("no meshes in %s", path);
    const BoundingBox bounds = GetModelBoundingBox(model);

    for (int i = 0; i < model.materialCount; i++) {
        Texture2D* albedo = &model.materials[i].maps[0].texture;
        // Narrower than 2 pixels is raylib's 1x1 default white: nothing to filter.
        if (albedo->width < 2) continue;
        GenTextureMipmaps(albedo);
        SetTextureFilter(*albedo, TEXTURE_FILTER_TRILINEAR);
    }
    return {model, bounds};
}

Asset load_asset(const char* path)
{
    return load_checked(path, nullptr);
}

Asset load_animated_asset(const char* path, bool* animations_fit)
{
    return load_checked(path, animations_fit);
}
