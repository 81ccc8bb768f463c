# Each layer of the program sees its own headers and those of the layers it
# links, and nothing above them: a library's include path is a folder of its
# own in the build tree that holds only its source folder. So
# `#include "generator/gen_state.h"` builds in settings/ (which links the
# generator) and fails in platform/.
#
# That folder holds a link to the source folder. Where links need privileges
# (Windows), it holds instead one forwarding header per header of the layer,
# written again at each configure (new headers are picked up by globbing).
function(talmir_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} RESULT linked SYMBOLIC)
  if(NOT linked EQUAL 0)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/${folder}
         ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header IN LISTS headers)
      file(CONFIGURE OUTPUT ${root}/${folder}/${header}
           CONTENT "#include \"${PROJECT_SOURCE_DIR}/${folder}/${header}\"\n")
    endforeach()
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
