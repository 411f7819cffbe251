// The models the generator makes; each returns a finished model record.
#pragma once
#include "glb.h"
#include "props.h"

Model3D make_character();
// One make_NAME for each prop of the meadow's list.
#define DECLARE_PROP_MAKER(kind, name) Model3D make_##name();
PELVORA_PROPS(DECLARE_PROP_MAKER)
#undef DECLARE_PROP_MAKER
