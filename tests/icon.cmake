# The icon's PNGs, drawn at build time by our own drawer (tools/icon): each
# against librsvg's drawing of the same SVG, and the drawer's refusal of SVG
# it does not draw.
add_test(NAME icon.same_as_librsvg
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/icon/same-as-librsvg.sh ${PROJECT_BINARY_DIR}/icons ${PROJECT_SOURCE_DIR}/packaging/pelvora.svg)
set_tests_properties(icon.same_as_librsvg PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
add_test(NAME icon.refuses COMMAND ${CMAKE_CURRENT_LIST_DIR}/icon/refuses.sh $<TARGET_FILE:pelvora-icon>)
set_tests_properties(icon.refuses PROPERTIES TIMEOUT 120)
