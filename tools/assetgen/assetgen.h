// The models the generator makes; each returns a finished model record.
#pragma once
#include "glb.h"

Model3D make_character();
Model3D make_tree1();
Model3D make_tree2();
Model3D make_tree3();
Model3D make_tree4();
Model3D make_bush1();
Model3D make_bush2();
Model3D make_rock1();
Model3D make_rock2();
Model3D make_fence();
Model3D make_grass();
Model3D make_flowers();
