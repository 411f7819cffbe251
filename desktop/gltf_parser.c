/* cgltf's code, for a raylib that does not share its own copy. */
#define CGLTF_IMPLEMENTATION
#include <cgltf.h>
