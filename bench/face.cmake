# face_get on the main thread against the real watcher and a live virtual
# camera in a private PipeWire session of the benchmark's own.
add_executable(bench_face ${CMAKE_CURRENT_LIST_DIR}/face/face_get_bench.cpp)
target_link_libraries(bench_face PRIVATE pelvora_desktop_generic pelvora_webcam_fixtures pelvora_bench_support
  benchmark::benchmark pelvora_warnings)
add_dependencies(bench_face virtual-camera)
