#include "assets.h"

#include "fatal.h"

Asset load_asset(const char* path)
{
    if (!FileExists(path)) fatal("missing asset: %s", path);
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
