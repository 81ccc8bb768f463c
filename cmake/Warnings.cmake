# Every target of ours links talmir_warnings, so one place says how strict we are.
add_library(talmir_warnings INTERFACE)
target_compile_options(talmir_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wpedantic -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wnull-dereference
  $<$<BOOL:${TALMIR_WERROR}>:-Werror>)
