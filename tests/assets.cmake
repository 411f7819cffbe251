# The generated models: glTF validity, what raylib reads from them, the walk
# cycle's rig, byte-for-byte reproducibility, and a picture of each model.
set(PELVORA_GLTF_VALIDATOR ${PROJECT_SOURCE_DIR}/.deps/node/node_modules/gltf-validator)
find_program(PELVORA_NODE node REQUIRED)

add_test(NAME assets.gltf_validator
  COMMAND ${PELVORA_NODE} ${CMAKE_CURRENT_LIST_DIR}/assets/validate.mjs ${PELVORA_GLTF_VALIDATOR} ${PELVORA_ASSET_FILES})

add_executable(assets_test ${CMAKE_CURRENT_LIST_DIR}/assets/assets_test.cpp)
target_include_directories(assets_test PRIVATE ${PROJECT_SOURCE_DIR}/desktop)
target_link_libraries(assets_test PRIVATE pelvora_raylib pelvora_props pelvora_test_support GTest::gtest_main
  pelvora_warnings)
add_dependencies(assets_test pelvora_assets)
add_test(NAME assets.models COMMAND ${PELVORA_XVFB} $<TARGET_FILE:assets_test>)
set_tests_properties(assets.models PROPERTIES TIMEOUT 300
  ENVIRONMENT "PELVORA_ASSETS=${PELVORA_ASSET_DIR};PELVORA_ASSETGEN=$<TARGET_FILE:pelvora-assetgen>;PELVORA_ASSET_SHOTS=${PROJECT_BINARY_DIR}/asset-shots")
