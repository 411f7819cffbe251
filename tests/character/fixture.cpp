/*
 * Builds a small skinned character in memory and writes it out as one binary glTF file. A Fixture
 * describes bones, tracks and looks as plain data that a caller can alter before write_fixture
 * turns it into a tinygltf model. Geometry, bind matrices and animation keys pass through
 * add_accessor, which packs them into a single buffer and returns the index that the model refers
 * to. Bone i becomes node i + 1, and the hierarchy, the skin and the animation channels must keep
 * to that numbering.
 */
#include "fixture.h"

#include <cmath>
#include <cstring>

#include <tiny_gltf.h>

// The buffer view targets for vertex attributes and, below, for triangle indices.
static const int ARRAY_BUFFER = 34962;
static const int ELEMENT_ARRAY_BUFFER = 34963;

Fixture walking_fixture()
{
    Fixture f;
    f.height = 1.75f;
    // Positions are in model space, and write_fixture derives the parent-relative ones. List order
    // matters: index 4, Foot.L, is the bone the tracks below name.
    f.bones = {
        {"Root", -1, 0.0f, 0.0f, 0.0f},     {"Torso", 0, 0.0f, 1.0f, 0.0f},  {"Neck", 1, 0.0f, 1.45f, 0.0f},
        {"Head", 2, 0.0f, 1.55f, 0.0f},     {"Foot.L", 0, 0.1f, 0.05f, 0.0f}, {"Foot.R", 0, -0.1f, 0.05f, 0.0f},
    };
    // 0.02 m per key at 60 keys a second is 1.2 m/s, so the planted half second covers 0.6 m.
    f.animations = {{"Armature|Idle", {}}, {"Armature|Walk", {foot_track(4, 0.02f)}}};
    // The idle cycle keeps the feet still; a walk only counts by its name.
    f.animations[0].tracks.push_back({4, {0.0f, 1.0f}, {0.1f, 0.05f, 0.0f, 0.1f, 0.05f, 0.0f}});
    return f;
}

FixtureTrack foot_track(int bone, float step)
{
    // Keys at exactly the times raylib samples (k / 60 in single precision),
    // so the keyframes hold these values unchanged.
    FixtureTrack t;
    t.bone = bone;
    // Centres the stance on the body: with a step of 0.02 the foot goes from z = 0.3 at key 0
    // through 0 at key 15 to -0.3 at key 30.
    const float front = 15.0f * step;
    // Both ends are included, giving 61 keys over one second. The last has the foot back at the
    // front and on the ground, so the cycle closes on its first pose.
    for (int k = 0; k <= 60; k++) {
        float y = 0.05f, z;
        if (k <= 30) {
            z = front - step * k;
        } else {
            // u runs from 1/30 to 1 over the swing. The lift is cut off at 0.2 m: y is about 0.13
            // at key 31 and 0.22 at key 32, then stays at 0.25 from key 33 to key 57.
            const float u = (k - 30) / 30.0f;
            z = -front + 2.0f * front * u;
            // High enough over the whole swing that only the stance is planted.
            y = 0.05f + 0.2f * fminf(1.0f, 4.0f * sinf(3.1415927f * u));
        }
        t.times.push_back((float)k / 60.0f);
        // x is fixed at the rest position of Foot.L whichever bone is passed. The values are
        // relative to the parent, which equals model space here because Root lies at the origin.
        t.xyz.insert(t.xyz.end(), {0.1f, y, z});
    }
    return t;
}

// Returns the first bone with exactly this name, or -1, which a caller must rule out before using
// it as an index.
int fixture_bone(const Fixture& fixture, const std::string& name)
{
    for (size_t i = 0; i < fixture.bones.size(); i++)
        if (fixture.bones[i].name == name) return (int)i;
    return -1;
}

// Appends data to the one buffer and adds a view and an accessor over it.
// target 0: a view of no particular kind (animation keys, matrices).
static int add_accessor(tinygltf::Model* m, const void* data, size_t bytes, int target, int component, int type,
                        size_t count)
{
    // Padding to four bytes keeps float data aligned whatever came before it: after a 6-byte block
    // the next view starts at 8. buffers[0] must already exist.
    std::vector<unsigned char>& buffer = m->buffers[0].data;
    while (buffer.size() % 4) buffer.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    // Taken after the padding and before the data is appended; otherwise the view would not point
    // at the first byte.
    view.byteOffset = buffer.size();
    view.byteLength = bytes;
    view.target = target;
    const unsigned char* bytes_in = (const unsigned char*)data;
    buffer.insert(buffer.end(), bytes_in, bytes_in + bytes);
    m->bufferViews.push_back(view);

    tinygltf::Accessor accessor;
    accessor.bufferView = (int)m->bufferViews.size() - 1;
    accessor.byteOffset = 0;
    accessor.componentType = component;
    accessor.type = type;
    // Counts whole elements, not bytes or components: 96 bytes of float normals are 8 vectors.
    accessor.count = count;
    m->accessors.push_back(accessor);
    return (int)m->accessors.size() - 1;
}

bool write_fixture(const Fixture& f, const std::string& path)
{
    tinygltf::Model m;
    m.asset.version = "2.0";
    // add_accessor writes to buffers[0], so this has to come before its first call.
    m.buffers.resize(1);

    // A box from the ground to the full height, every vertex on the root bone.
    const float h = f.height, wx = 0.25f * h / 1.75f, wz = 0.15f * h / 1.75f;
    // Vertices 0 to 3 are the bottom corners and 4 to 7 the top ones. The half widths scale with
    // the height, which must be above zero because the normals divide by them.
    const float positions[] = {-wx, 0, -wz, wx, 0, -wz, wx, 0, wz, -wx, 0, wz,
                               -wx, h, -wz, wx, h, -wz, wx, h, wz, -wx, h, wz};
    float normals[24];
    for (int v = 0; v < 8; v++) {
        const float* p = positions + 3 * v;
        // Each normal points out through its corner. Bottom corners have y = 0, so the sign is
        // chosen by a test; with three components of size 1 the length is sqrt(3), leaving about
        // 0.577 each.
        const float n[3] = {p[0] / wx, p[1] > 0 ? 1.0f : -1.0f, p[2] / wz};
        const float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int c = 0; c < 3; c++) normals[3 * v + c] = n[c] / length;
    }
    // All zeros select joint 0, the first bone of the list, and the weights below give it the full
    // influence.
    const unsigned char joints[8 * 4] = {};
    float weights[8 * 4] = {};
    for (int v = 0; v < 8; v++) weights[4 * v] = 1.0f;
    const unsigned short indices[] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                      1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.attributes["POSITION"] = add_accessor(&m, positions, sizeof positions, ARRAY_BUFFER,
                                                    TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 8);
    // glTF requires bounds on positions. They go to accessors.back(), so they must be set before
    // another accessor is added.
    m.accessors.back().minValues = {-wx, 0, -wz};
    m.accessors.back().maxValues = {wx, h, wz};
    primitive.attributes["NORMAL"] = add_accessor(&m, normals, sizeof normals, ARRAY_BUFFER,
                                                  TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 8);
    primitive.attributes["JOINTS_0"] = add_accessor(&m, joints, sizeof joints, ARRAY_BUFFER,
                                                    TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 8);
    primitive.attributes["WEIGHTS_0"] = add_accessor(&m, weights, sizeof weights, ARRAY_BUFFER,
                                                     TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 8);
    const float uvs[16] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1};
    primitive.attributes["TEXCOORD_0"] = add_accessor(&m, uvs, sizeof uvs, ARRAY_BUFFER,
                                                      TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, 8);
    primitive.indices = add_accessor(&m, indices, sizeof indices, ELEMENT_ARRAY_BUFFER,
                                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, 36);
    // With neither colour nor texture no material is written and the primitive refers to none.
    if (!f.colour.empty() || f.texture_width > 0) {
        tinygltf::Material material;
        material.name = "Skin";
        if (!f.colour.empty()) material.pbrMetallicRoughness.baseColorFactor.assign(f.colour.begin(), f.colour.end());
        if (f.texture_width > 0) {
            tinygltf::Image image;
            image.width = f.texture_width;
            image.height = f.texture_height;
            image.component = 4;
            image.bits = 8;
            image.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
            image.mimeType = "image/png";
            for (int y = 0; y < image.height; y++)
                for (int x = 0; x < image.width; x++) {
                    // Neighbouring texels alternate: (0, 0) is dark at 40 and (1, 0) light at 230.
                    const unsigned char v = (x + y) % 2 ? 230 : 40;
                    image.image.insert(image.image.end(), {v, v, v, 255});
                }
            m.images.push_back(image);
            tinygltf::Texture texture;
            texture.source = 0;
            m.textures.push_back(texture);
            material.pbrMetallicRoughness.baseColorTexture.index = 0;
        }
        m.materials.push_back(material);
        primitive.material = 0;
    }
    tinygltf::Mesh mesh;
    mesh.name = "Body";
    mesh.primitives.push_back(primitive);
    m.meshes.push_back(mesh);

    // Node 0 is the armature, nodes 1..n the bones, the last one the mesh.
    const int n = (int)f.bones.size();
    tinygltf::Node armature;
    armature.name = "Armature";
    m.nodes.push_back(armature);
    std::vector<float> inverse_binds;
    for (int i = 0; i < n; i++) {
        const FixtureBone& b = f.bones[i];
        tinygltf::Node node;
        node.name = b.name;
        // A node's translation is relative to its parent, so the parent's model position is
        // subtracted: Head at 1.55 under Neck at 1.45 gets 0.10. A root bone keeps its own
        // position.
        const FixtureBone* parent = b.parent >= 0 ? &f.bones[b.parent] : nullptr;
        node.translation = {b.x - (parent ? parent->x : 0.0f), b.y - (parent ? parent->y : 0.0f),
                            b.z - (parent ? parent->z : 0.0f)};
        m.nodes.push_back(node);
        // Column by column, with the translation last. The bones rest without rotation, so
        // negating the position is the whole inverse.
        const float inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -b.x, -b.y, -b.z, 1};
        inverse_binds.insert(inverse_binds.end(), inverse, inverse + 16);
    }
    // Children are linked in a second pass, once the bone nodes exist, so a parent may stand after
    // its child in the list. Root bones hang from the armature.
    for (int i = 0; i < n; i++) {
        const int parent = f.bones[i].parent;
        (parent >= 0 ? m.nodes[1 + parent] : m.nodes[0]).children.push_back(1 + i);
    }
    tinygltf::Skin skin;
    skin.name = "Armature";
    // Joints must follow the order of the inverse bind matrices, as the two are matched by
    // position.
    for (int i = 0; i < n; i++) skin.joints.push_back(1 + i);
    if (n > 0)
        skin.inverseBindMatrices = add_accessor(&m, inverse_binds.data(), inverse_binds.size() * sizeof(float), 0,
                                                TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, n);
    m.skins.push_back(skin);
    tinygltf::Node body;
    body.name = "Body";
    body.mesh = 0;
    body.skin = 0;
    // Added after the bones so that their node numbers stay at i + 1.
    m.nodes.push_back(body);
    m.nodes[0].children.push_back((int)m.nodes.size() - 1);

    for (const FixtureAnimation& a : f.animations) {
        tinygltf::Animation animation;
        animation.name = a.name;
        for (const FixtureTrack& t : a.tracks) {
            tinygltf::AnimationSampler sampler;
            sampler.interpolation = "LINEAR";
            // A track needs at least one key, since front() and back() are read below, and three
            // values in xyz for each time.
            sampler.input = add_accessor(&m, t.times.data(), t.times.size() * sizeof(float), 0,
                                         TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, t.times.size());
            m.accessors.back().minValues = {t.times.front()};
            m.accessors.back().maxValues = {t.times.back()};
            sampler.output = add_accessor(&m, t.xyz.data(), t.xyz.size() * sizeof(float), 0,
                                          TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, t.times.size());
            animation.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            channel.sampler = (int)animation.samplers.size() - 1;
            // Skips the armature at node 0, so a track on bone 4 drives node 5.
            channel.target_node = 1 + t.bone;
            channel.target_path = "translation";
            animation.channels.push_back(channel);
        }
        m.animations.push_back(animation);
    }

    tinygltf::Scene scene;
    // Node 0 is enough, because the bones and the mesh hang below it.
    scene.nodes = {0};
    m.scenes.push_back(scene);
    m.defaultScene = 0;

    tinygltf::TinyGLTF writer;
    // Buffers are embedded and the output is binary, so the result is one self-contained file;
    // images are embedded when there is a texture.
    return writer.WriteGltfSceneToFile(&m, path, !m.images.empty(), true, false, true);
}
