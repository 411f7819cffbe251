# The generated models: glTF validity, what raylib reads from them, the walk
# cycle's rig, byte-for-byte reproducibility, and a picture of each model.
set(PELVORA_GLTF_VALIDATOR ${PROJECT_SOURCE_DIR}/.deps/node/node_modules/gltf-validator)
find_program(PELVORA_NODE node REQUIRED)
set(PELVORA_ASSET_DIR ${PROJECT_BINARY_DIR}/assets)
set(PELVORA_ASSET_LIST ${PELVORA_ASSET_DIR}/character/adventurer.glb)
foreach(name tree1 tree2 tree3 tree4 bush1 bush2 rock1 rock2 fence grass flowers)
  list(APPEND PELVORA_ASSET_LIST ${PELVORA_ASSET_DIR}/nature/${name}.glb)
endforeach()

add_test(NAME assets.gltf_validator
  COMMAND ${PELVORA_NODE} ${CMAKE_CURRENT_LIST_DIR}/assets/validate.mjs ${PELVORA_GLTF_VALIDATOR} ${PELVORA_ASSET_LIST})

add_executable(assets_test ${CMAKE_CURRENT_LIST_DIR}/assets/assets_test.cpp)
target_compile_options(assets_test PRIVATE ${PELVORA_WARNINGS})
target_link_libraries(assets_test PRIVATE pelvora_raylib pelvora_test_support GTest::gtest_main)
add_dependencies(assets_test pelvora_assets)
add_test(NAME assets.models COMMAND ${PELVORA_XVFB} $<TARGET_FILE:assets_test>)
set_tests_properties(assets.models PROPERTIES TIMEOUT 300
  ENVIRONMENT "PELVORA_ASSETS=${PELVORA_ASSET_DIR};PELVORA_ASSETGEN=$<TARGET_FILE:pelvora-assetgen>;PELVORA_ASSET_SHOTS=${PROJECT_BINARY_DIR}/asset-shots")
