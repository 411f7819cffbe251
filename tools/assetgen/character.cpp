// The adventurer: a skinned walker in boots, hat and backpack, 1.75 m-ish
// tall in its rest pose, facing +Z with its left side toward +X, with an
// idle clip and the walk cycle the program measures its ground speed from.
// Its clothes and face are painted into one texture.
#include <cstdio>

#include "assetgen.h"
#include "character_parts.h"

Model3D make_character()
{
    Model3D model;
    model.name = "Adventurer";
    for (const Joint& j : SKELETON) model.joints.push_back(j);

    Body body = make_body();
    model.parts.push_back(Part{body.mesh, 0});
    model.textures.push_back(paint_texture(body.eye_y));
    model.materials.push_back(Material{"Adventurer", {1.0, 1.0, 1.0, 1.0}, 0, false});
    std::fprintf(stderr, "pelvora-assetgen: character %zu vertices, %zu triangles, eyes at %.4f\n", body.mesh.positions.size(),
                 body.mesh.indices.size() / 3, body.eye_y);
    model.clips.push_back(make_idle());
    model.clips.push_back(make_walk(body.height));
    return model;
}
