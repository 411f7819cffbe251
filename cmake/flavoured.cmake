# Targets built once for each of PELVORA_FLAVOURS, compiled with that
# flavour's flags (PELVORA_FLAVOUR_FLAGS_<flavour>) and our warnings:
#
#   pelvora_flavoured_library(NAME [SOURCES ...] [INCLUDES ...] [DEFINITIONS ...] [LINK ...])
#   pelvora_flavoured_executable(NAME [SOURCES ...] [DEFINITIONS ...] [LINK ...])
#
# "<flavour>" in NAME and in every argument stands for the flavour, so that
# pelvora_webcam_<flavour> links pelvora_detect_<flavour>. INCLUDES are
# public, DEFINITIONS private; LINK takes target_link_libraries' PUBLIC and
# PRIVATE, and is private until one of them is given.
function(pelvora_flavoured kind name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES;INCLUDES;DEFINITIONS;LINK")
  if(arg_LINK)
    list(GET arg_LINK 0 first)
    if(NOT first MATCHES "^(PUBLIC|PRIVATE|INTERFACE)$")
      list(PREPEND arg_LINK PRIVATE)
    endif()
  endif()
  foreach(flavour IN LISTS PELVORA_FLAVOURS)
    foreach(part name arg_SOURCES arg_INCLUDES arg_DEFINITIONS arg_LINK)
      string(REPLACE "<flavour>" ${flavour} flavoured_${part} "${${part}}")
    endforeach()
    set(target ${flavoured_name})
    if(kind STREQUAL "library")
      add_library(${target} STATIC ${flavoured_arg_SOURCES})
    else()
      add_executable(${target} ${flavoured_arg_SOURCES})
    endif()
    if(flavoured_arg_INCLUDES)
      target_include_directories(${target} PUBLIC ${flavoured_arg_INCLUDES})
    endif()
    if(flavoured_arg_DEFINITIONS)
      target_compile_definitions(${target} PRIVATE ${flavoured_arg_DEFINITIONS})
    endif()
    target_compile_options(${target} PRIVATE ${PELVORA_FLAVOUR_FLAGS_${flavour}})
    target_link_libraries(${target} ${flavoured_arg_LINK} PRIVATE pelvora_warnings)
  endforeach()
endfunction()

function(pelvora_flavoured_library name)
  pelvora_flavoured(library ${name} ${ARGN})
endfunction()

function(pelvora_flavoured_executable name)
  pelvora_flavoured(executable ${name} ${ARGN})
endfunction()
