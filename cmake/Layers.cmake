# Each layer of the program sees its own headers and those of the layers it
# links, and nothing above them: a library's include path is a folder of its
# own in the build tree that holds, for each header of its source folder, a
# forwarding header that includes it by its full path. So
# `#include "generator/gen_state.h"` builds in settings/ (which links the
# generator) and fails in platform/.
#
# The subfolders named after SYSTEM hold one system's implementation: their
# headers are forwarded into a second folder that only the layer itself
# sees, so nothing above it can include, say, "platform/linux/...".
#
# Forwarding headers rather than a link to the source folder: links need
# privileges on Windows, and one mechanism on every host is one that CI runs.
# The headers are globbed again at every build; a forwarding header whose
# header has gone is removed.

# Writes a forwarding header under `root` for each of `headers` (paths
# relative to the source tree), and removes those under `root`/`folder`
# that forward to a header no longer there.
function(talmir_forward_headers root folder)
  # A build tree of the time when this was a link to the source folder.
  if(IS_SYMLINK ${root}/${folder})
    file(REMOVE ${root}/${folder})
  endif()
  foreach(header IN LISTS ARGN)
    file(CONFIGURE OUTPUT ${root}/${header} CONTENT "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n")
  endforeach()
  file(GLOB_RECURSE written RELATIVE ${root} ${root}/${folder}/*.h)
  foreach(header IN LISTS written)
    if(NOT header IN_LIST ARGN)
      file(REMOVE ${root}/${header})
    endif()
  endforeach()
endfunction()

function(talmir_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 layer "" "" "SYSTEM")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  set(system_headers)
  foreach(system IN LISTS layer_SYSTEM)
    set(below ${headers})
    list(FILTER below INCLUDE REGEX "^${folder}/${system}/")
    list(APPEND system_headers ${below})
  endforeach()
  if(system_headers)
    list(REMOVE_ITEM headers ${system_headers})
  endif()
  talmir_forward_headers(${PROJECT_BINARY_DIR}/layers/${folder} ${folder} ${headers})
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/layers/${folder})
  if(layer_SYSTEM)
    talmir_forward_headers(${PROJECT_BINARY_DIR}/layers/${folder}-system ${folder} ${system_headers})
    target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/layers/${folder}-system)
  endif()
endfunction()
