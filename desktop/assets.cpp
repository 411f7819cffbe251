#include "assets.h"

#include <cgltf.h>

#include "fatal.h"

// Whether every weighted joint of the primitive is one of the skin's joints:
// raylib skins on the CPU with the first skin's bone matrices, indexed by
// the vertex's joints wherever their weight is not zero.
static bool joints_in_skin(const cgltf_primitive* primitive, cgltf_size joint_count)
{
    const cgltf_accessor* joints = nullptr;
    const cgltf_accessor* weights = nullptr;
    for (cgltf_size i = 0; i < primitive->attributes_count; i++) {
        const cgltf_attribute* attribute = &primitive->attributes[i];
        if (attribute->index != 0) continue;
        if (attribute->type == cgltf_attribute_type_joints) joints = attribute->data;
        if (attribute->type == cgltf_attribute_type_weights) weights = attribute->data;
    }
    if (joints == nullptr || weights == nullptr) return true;
    for (cgltf_size v = 0; v < joints->count; v++) {
        cgltf_uint joint[4] = {};
        cgltf_float weight[4] = {};
        if (!cgltf_accessor_read_uint(joints, v, joint, 4)) return false;
        if (!cgltf_accessor_read_float(weights, v, weight, 4)) return false;
        for (int k = 0; k < 4; k++) {
            if (weight[k] != 0.0f && joint[k] >= joint_count) return false;
        }
    }
    return true;
}

static cgltf_result read_whole_file(const cgltf_memory_options*, const cgltf_file_options*, const char* path,
                                    cgltf_size* size, void** data)
{
    int bytes = 0;
    *data = LoadFileData(path, &bytes);
    *size = (cgltf_size)bytes;
    return *data != nullptr ? cgltf_result_success : cgltf_result_io_error;
}

static void release_whole_file(const cgltf_memory_options*, const cgltf_file_options*, void* data, cgltf_size)
{
    UnloadFileData((unsigned char*)data);
}

// raylib's glTF loader trusts the file: it never validates the accessors, so
// one whose count runs past its buffer is read out of bounds; its skinning
// looks up any joint index a vertex names; and its animation loader takes
// the first joint of the first skin and that joint's parent without looking.
// Such a file is one raylib cannot read: it gets the same answer as any other
// unreadable model, found by the same parser raylib uses.
static bool raylib_can_read(const char* path)
{
    cgltf_options options = {};
    // Files are read as raylib reads them: cgltf's own reader would ask for
    // a huge allocation for a directory, whose size ftell gives as LONG_MAX.
    options.file.read = read_whole_file;
    options.file.release = release_whole_file;
    cgltf_data* data = nullptr;
    if (cgltf_parse_file(&options, path, &data) != cgltf_result_success) return false;
    bool readable = cgltf_load_buffers(&options, data, path) == cgltf_result_success &&
                    cgltf_validate(data) == cgltf_result_success;
    cgltf_size joint_count = 0;
    if (readable && data->skins_count > 0) {
        const cgltf_skin* skin = &data->skins[0];
        readable = skin->joints_count > 0 && skin->joints[0]->parent != nullptr;
        joint_count = skin->joints_count;
    }
    for (cgltf_size m = 0; readable && m < data->meshes_count; m++) {
        for (cgltf_size p = 0; readable && p < data->meshes[m].primitives_count; p++) {
            readable = joints_in_skin(&data->meshes[m].primitives[p], joint_count);
        }
    }
    cgltf_free(data);
    return readable;
}

Asset load_asset(const char* path)
{
    if (!FileExists(path)) fatal("missing asset: %s", path);
    if (!raylib_can_read(path)) fatal("no meshes in %s", path);
    Model model = LoadModel(path);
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
