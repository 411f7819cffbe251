/*
 * Turns a model into the bytes of a binary glTF file. The helpers append to one tinygltf::Model:
 * raw data goes into buffer 0 as views, accessors describe the views, and primitives, skins and
 * animations refer to accessors by index. Those indices are positions in the growing arrays, so
 * the order of calls matters: the mesh node is pushed before the armature and the joints, and
 * clips come after the skin. Textures and materials keep the model's own order, which lets its
 * indices be written unchanged. Joints decide whether skin data and clips are written.
 */
#include "glb.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <stb/stb_image_write.h>
#include <tiny_gltf.h>

namespace {

constexpr int ARRAY_BUFFER = 34962;
constexpr int ELEMENT_ARRAY_BUFFER = 34963;

// Appends raw bytes as a buffer view of its own, 4-byte aligned.
int add_view(tinygltf::Model& gltf, const void* data, size_t size, int target)
{
    std::vector<unsigned char>& bytes = gltf.buffers[0].data;
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    // Taken after the padding and before the data goes in. A buffer of 10 bytes is padded to 12,
    // and the view starts there; glTF needs such alignment for float data and vertex attributes.
    view.byteOffset = bytes.size();
    view.byteLength = size;
    view.target = target;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + size);
    gltf.bufferViews.push_back(view);
    // The returned index stays valid because views are only ever appended.
    return int(gltf.bufferViews.size() - 1);
}

// Each accessor covers its view from the first byte, tightly packed. Empty min and max mean that
// no bounds are given; normalized makes integer components read as fractions, so a byte of 255
// means 1.0.
int add_accessor(tinygltf::Model& gltf, int view, int component, int type, size_t count, bool normalized,
                 std::vector<double> min = {}, std::vector<double> max = {})
{
    tinygltf::Accessor a;
    a.bufferView = view;
    a.byteOffset = 0;
    a.componentType = component;
    a.type = type;
    a.count = count;
    a.normalized = normalized;
    a.minValues = std::move(min);
    a.maxValues = std::move(max);
    gltf.accessors.push_back(a);
    return int(gltf.accessors.size() - 1);
}

// Serves three kinds of data: positions ask for bounds, normals ask for unit length, and animation
// translations ask for neither, which also leaves their view without a vertex buffer target.
int add_vec3s(tinygltf::Model& gltf, const std::vector<V3>& values, bool bounds, bool unit)
{
    std::vector<float> f;
    std::vector<double> lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (V3 v : values) {
        if (unit) v = normalize(v);
        float c[3] = {float(v.x), float(v.y), float(v.z)};
        for (int k = 0; k < 3; k++) {
            f.push_back(c[k]);
            // Bounds are taken from the values already rounded to float, so they match the stored
            // data exactly. glTF requires them for positions.
            lo[k] = std::fmin(lo[k], c[k]);
            hi[k] = std::fmax(hi[k], c[k]);
        }
    }
    int view = add_view(gltf, f.data(), f.size() * 4, bounds || unit ? ARRAY_BUFFER : 0);
    if (!bounds) return add_accessor(gltf, view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, values.size(), false);
    return add_accessor(gltf, view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, values.size(), false, lo, hi);
}

// Fills prim.attributes through the reference and returns the index accessor, which the caller
// must store in prim.indices itself.
int add_primitive_attributes(tinygltf::Model& gltf, const Mesh& mesh, bool skinned, bool textured, tinygltf::Primitive& prim)
{
    // Indices are written as 16 bits. With 65535 vertices the highest index is 65534, which leaves
    // out 65535, the value glTF reserves for primitive restart.
    if (mesh.positions.size() > 65535) throw std::runtime_error("a part has more than 65535 vertices");
    prim.attributes["POSITION"] = add_vec3s(gltf, mesh.positions, true, false);
    prim.attributes["NORMAL"] = add_vec3s(gltf, mesh.normals, false, true);

    if (textured) {
        std::vector<float> uv;
        for (V2 t : mesh.uvs) { uv.push_back(t.x); uv.push_back(t.y); }
        int uv_view = add_view(gltf, uv.data(), uv.size() * 4, ARRAY_BUFFER);
        prim.attributes["TEXCOORD_0"] = add_accessor(gltf, uv_view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, mesh.uvs.size(), false);
    }

    std::vector<uint8_t> colors;
    for (Rgba c : mesh.colors) { colors.push_back(c.r); colors.push_back(c.g); colors.push_back(c.b); colors.push_back(c.a); }
    int color_view = add_view(gltf, colors.data(), colors.size(), ARRAY_BUFFER);
    // Normalized, so shaders see the colour bytes as 0 to 1. Four bytes per vertex also keep the
    // attribute on 4-byte steps.
    prim.attributes["COLOR_0"] = add_accessor(gltf, color_view, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, mesh.colors.size(), true);

    if (skinned) {
        std::vector<uint8_t> joints;
        std::vector<float> weights;
        for (const Influence& w : mesh.influences) {
            // Weights are rescaled to total 1, as glTF expects: 0.5 and 0.25 become 0.667 and
            // 0.333. Each vertex needs at least one positive weight, or the division has no
            // meaning.
            float sum = w.weights[0] + w.weights[1] + w.weights[2] + w.weights[3];
            for (int k = 0; k < 4; k++) {
                // Slots without weight must name joint 0 in glTF. These numbers index the skin's
                // joint list, not the nodes, which works because add_skin lists the joints in
                // model order.
                joints.push_back(w.weights[k] > 0.0f ? w.joints[k] : 0);
                weights.push_back(w.weights[k] / sum);
            }
        }
        int jv = add_view(gltf, joints.data(), joints.size(), ARRAY_BUFFER);
        prim.attributes["JOINTS_0"] = add_accessor(gltf, jv, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, mesh.influences.size(), false);
        int wv = add_view(gltf, weights.data(), weights.size() * 4, ARRAY_BUFFER);
        prim.attributes["WEIGHTS_0"] = add_accessor(gltf, wv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, mesh.influences.size(), false);
    }

    // Narrowing to 16 bits loses nothing, given the vertex limit checked at the top.
    std::vector<uint16_t> indices(mesh.indices.begin(), mesh.indices.end());
    int iv = add_view(gltf, indices.data(), indices.size() * 2, ELEMENT_ARRAY_BUFFER);
    return add_accessor(gltf, iv, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, indices.size(), false);
}

// Callback for stb_image_write. It appends rather than assigns, so output arriving in several
// pieces still ends up whole.
void write_png_bytes(void* context, void* data, int size)
{
    std::vector<unsigned char>* out = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + size);
}

// The file's nodes: the mesh, then, for a skinned model, a plain "Armature"
// node that the joints hang under (raylib's animation loader reads the root
// joint's parent), then joint j of the model as node FIRST_JOINT_NODE + j.
// The skin lists the joints in the same order.
constexpr int MESH_NODE = 0;
constexpr int ARMATURE_NODE = 1;
constexpr int FIRST_JOINT_NODE = 2;
// Parents come before their children, so the first joint is the root, the
// one that a clip's translations move.
constexpr size_t ROOT_JOINT = 0;

// Joint 3 is node 5, for example. The number is known before the node exists, so parents can name
// children that are added later.
int joint_node(size_t joint) { return FIRST_JOINT_NODE + int(joint); }

// The pictures as PNG, each the source of one texture, all with one sampler.
void add_textures(tinygltf::Model& gltf, const Model3D& model)
{
    for (const Texture& t : model.textures) {
        std::vector<unsigned char> png;
        // Pixels are four bytes each with no padding between rows, hence the stride of width * 4.
        stbi_write_png_to_func(write_png_bytes, &png, t.width, t.height, 4, t.rgba.data(), t.width * 4);
        tinygltf::Image image;
        image.mimeType = "image/png";
        image.bufferView = add_view(gltf, png.data(), png.size(), 0);
        gltf.images.push_back(image);
        tinygltf::Texture texture;
        // One image and one texture are pushed per model texture, so texture i here is texture i
        // of the model and materials can use their index directly.
        texture.source = int(gltf.images.size() - 1);
        // Refers to the one sampler that is pushed after the loop.
        texture.sampler = 0;
        gltf.textures.push_back(texture);
    }
    if (!model.textures.empty()) {
        tinygltf::Sampler sampler;
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
        // Clamping keeps filtering at one edge from picking up colour from the opposite edge.
        sampler.wrapS = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
        sampler.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
        gltf.samplers.push_back(sampler);
    }
}

void add_materials(tinygltf::Model& gltf, const Model3D& model)
{
    for (const Material& m : model.materials) {
        tinygltf::Material material;
        material.name = m.name;
        material.pbrMetallicRoughness.baseColorFactor = {m.color[0], m.color[1], m.color[2], m.color[3]};
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = 0.9;
        // A negative index means the material has no texture and shows its plain colour factor.
        if (m.texture >= 0) material.pbrMetallicRoughness.baseColorTexture.index = m.texture;
        // Masked materials drop pixels whose alpha is below the cutoff instead of blending them,
        // so they need no depth sorting. Both sides are drawn, so flat cards are visible from
        // behind.
        if (m.masked) {
            material.alphaMode = "MASK";
            material.alphaCutoff = 0.4;
            material.doubleSided = true;
        }
        gltf.materials.push_back(material);
    }
}

// One mesh of all the parts, and the node that shows it.
void add_mesh(tinygltf::Model& gltf, const Model3D& model, bool skinned)
{
    tinygltf::Mesh mesh;
    mesh.name = model.name;
    for (const Part& part : model.parts) {
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.material = part.material;
        // Texture coordinates are written only when the material samples a texture. part.material
        // must be a valid index into the model's materials.
        bool textured = model.materials[part.material].texture >= 0;
        prim.indices = add_primitive_attributes(gltf, part.mesh, skinned, textured, prim);
        mesh.primitives.push_back(prim);
    }
    gltf.meshes.push_back(mesh);

    tinygltf::Node mesh_node;
    mesh_node.name = model.name;
    mesh_node.mesh = 0;
    // Names the skin that add_skin pushes afterwards; it is the only one, so its index is 0.
    if (skinned) mesh_node.skin = 0;
    gltf.nodes.push_back(mesh_node);
}

// The armature node, a node for every joint under it, and the skin.
void add_skin(tinygltf::Model& gltf, const Model3D& model)
{
    // Clips move joint 0 as the root, so a model whose first joint has a parent is refused. The
    // list must not be empty; encode_glb calls this only when there are joints.
    if (model.joints[ROOT_JOINT].parent >= 0) throw std::runtime_error("the first joint is not a root");
    tinygltf::Node armature;
    armature.name = "Armature";
    gltf.nodes.push_back(armature);
    tinygltf::Skin skin;
    std::vector<float> inverse_binds;
    for (size_t j = 0; j < model.joints.size(); j++) {
        const Joint& joint = model.joints[j];
        tinygltf::Node node;
        node.name = joint.name;
        V3 local = joint.position;
        // Joint positions are in model space, while a node's translation is relative to its
        // parent: a child at height 1.4 under a parent at 1.0 gets 0.4.
        if (joint.parent >= 0) local = sub(joint.position, model.joints[joint.parent].position);
        node.translation = {double(float(local.x)), double(float(local.y)), double(float(local.z))};
        for (size_t c = 0; c < model.joints.size(); c++) {
            // The nodes store links from parent to child, whereas the model stores only parents,
            // so the children are found by scanning all joints.
            if (model.joints[c].parent == int(j)) node.children.push_back(joint_node(c));
        }
        gltf.nodes.push_back(node);
        skin.joints.push_back(joint_node(j));
        // Written through gltf.nodes because the armature pushed above was copied; changing the
        // local variable would have no effect. Every joint without a parent is hung here.
        if (joint.parent < 0) gltf.nodes[ARMATURE_NODE].children.push_back(joint_node(j));
        // The rest pose is a pure translation, so its inverse is the
        // negated translation (column-major).
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                       -float(joint.position.x), -float(joint.position.y), -float(joint.position.z), 1};
        inverse_binds.insert(inverse_binds.end(), m, m + 16);
    }
    int view = add_view(gltf, inverse_binds.data(), inverse_binds.size() * 4, 0);
    skin.inverseBindMatrices = add_accessor(gltf, view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, model.joints.size(), false);
    skin.skeleton = ARMATURE_NODE;
    skin.name = "Armature";
    gltf.skins.push_back(skin);
}

// A clip as an animation: every joint's rotation, then the root's translation.
void add_clip(tinygltf::Model& gltf, const Model3D& model, const Clip& clip)
{
    tinygltf::Animation anim;
    anim.name = clip.name;
    int tv = add_view(gltf, clip.times.data(), clip.times.size() * 4, 0);
    // All channels share this one time accessor. glTF requires bounds on key times, and taking
    // them from the first and last entries needs a clip with at least one key and ascending times.
    int time_accessor = add_accessor(gltf, tv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, clip.times.size(), false,
                                     {double(clip.times.front())}, {double(clip.times.back())});
    auto add_channel = [&](int output, size_t joint, const char* path) {
        tinygltf::AnimationSampler sampler;
        sampler.input = time_accessor;
        sampler.output = output;
        sampler.interpolation = "LINEAR";
        anim.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        // Each channel gets a sampler of its own, the one just pushed.
        channel.sampler = int(anim.samplers.size() - 1);
        channel.target_node = joint_node(joint);
        channel.target_path = path;
        anim.channels.push_back(channel);
    };
    for (size_t j = 0; j < model.joints.size(); j++) {
        std::vector<float> q;
        for (size_t k = 0; k < clip.times.size(); k++) {
            // Rotations are indexed by key first, then by joint, so every key must hold an entry
            // for each joint. Normalizing here meets glTF's demand for unit rotation keys.
            Quat r = quat_normalize(clip.rotations[k][j]);
            q.push_back(float(r.x)); q.push_back(float(r.y)); q.push_back(float(r.z)); q.push_back(float(r.w));
        }
        int qv = add_view(gltf, q.data(), q.size() * 4, 0);
        add_channel(add_accessor(gltf, qv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, clip.times.size(), false), j, "rotation");
    }
    // These keys replace the root node's rest translation instead of adding to it, so they must be
    // full positions under the armature, one for each key time.
    add_channel(add_vec3s(gltf, clip.root_translations, false, false), ROOT_JOINT, "translation");
    gltf.animations.push_back(anim);
}

}  // namespace

std::vector<unsigned char> encode_glb(const Model3D& model)
{
    tinygltf::Model gltf;
    gltf.asset.version = "2.0";
    gltf.asset.generator = "pelvora assetgen";
    // add_view writes straight into buffer 0, so it has to exist before any helper runs.
    gltf.buffers.resize(1);
    bool skinned = !model.joints.empty();

    add_textures(gltf, model);
    add_materials(gltf, model);
    add_mesh(gltf, model, skinned);
    tinygltf::Scene scene;
    scene.name = model.name;
    scene.nodes.push_back(MESH_NODE);
    if (skinned) {
        add_skin(gltf, model);
        // The joints are reached through the armature, so only it and the mesh are scene roots.
        scene.nodes.push_back(ARMATURE_NODE);
        for (const Clip& clip : model.clips) add_clip(gltf, model, clip);
    }
    gltf.scenes.push_back(scene);
    gltf.defaultScene = 0;

    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    // The last two flags turn off pretty printing and select the binary container. A failed write
    // throws, so the caller never receives partial bytes.
    if (!writer.WriteGltfSceneToStream(&gltf, out, false, true)) throw std::runtime_error("glTF writer failed");
    std::string s = out.str();
    return std::vector<unsigned char>(s.begin(), s.end());
}
