# The distribution's hardening, as dpkg-buildflags gives it with
# hardening=+all: fortified calls, the strong stack protector, read-only
# relocations bound at start (relro, now) and position-independent programs.
# Only in optimised builds: fortification needs the optimiser, and the
# sanitizer builds (Debug) bring checks of their own that these would blur.
# The Debian package's flags, for the ELF programs it holds: relro is ELF's,
# and mingw's stack protector and fortified calls need libssp besides.
if(WIN32)
  return()
endif()
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(talmir_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
add_compile_options(
  "$<${talmir_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
  "$<${talmir_optimised}:-fstack-protector-strong;-Wformat;-Werror=format-security>")
add_link_options("$<${talmir_optimised}:LINKER:-z,relro;LINKER:-z,now>")
