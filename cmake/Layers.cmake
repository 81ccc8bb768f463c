# Each layer of the program sees its own headers and those of the layers it
# links, and nothing above them: a library's include path is a folder of its
# own in the build tree holding one link, to its source folder. So
# `#include "generator/gen_state.h"` builds in settings/ (which links the
# generator) and fails in platform/.
function(talmir_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
