# Helpers for tests that run the real executables.
add_library(pelvora_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/support/process.cpp)
target_include_directories(pelvora_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_link_libraries(pelvora_test_support PUBLIC GTest::gtest PRIVATE pelvora_warnings)
find_library(PELVORA_STB_LIB stb REQUIRED)
target_link_libraries(pelvora_test_support PUBLIC ${PELVORA_STB_LIB})
