# face_get on the main thread against the real watcher and a live virtual
# camera in a private PipeWire session of the benchmark's own.
add_executable(bench_face ${CMAKE_CURRENT_LIST_DIR}/face/face_get_bench.cpp
  ${PROJECT_SOURCE_DIR}/desktop/face.cpp)
target_include_directories(bench_face PRIVATE ${PROJECT_SOURCE_DIR}/desktop)
target_compile_options(bench_face PRIVATE ${PELVORA_WARNINGS})
target_link_libraries(bench_face PRIVATE pelvora_webcam_generic pelvora_webcam_fixtures pelvora_bench_support
  benchmark::benchmark)
add_dependencies(bench_face virtual-camera)
