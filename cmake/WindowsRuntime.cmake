# The folder talmir.exe runs from on Windows: beside the programs, the Qt
# DLLs they load and the plugins Qt loads (the windows platform, in
# platforms/, and the Vista style, in styles/, where Qt looks beside the
# program), and the compiler's runtime DLLs that those need. Which DLLs is
# read from the files' imports at install time (cmake/windows_dlls.cmake),
# so the folder holds exactly what they load and nothing else.
set(TALMIR_QT_PLUGINS
  platforms Qt6::QWindowsIntegrationPlugin
  styles Qt6::QWindowsVistaStylePlugin)
set(plugin_files)
while(TALMIR_QT_PLUGINS)
  list(POP_FRONT TALMIR_QT_PLUGINS folder plugin)
  install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${CMAKE_INSTALL_BINDIR}/${folder})
  list(APPEND plugin_files "$<TARGET_FILE:${plugin}>")
endwhile()

# Where the DLLs are: Qt's own, the compiler's (libstdc++, libgcc_s) and the
# thread library's.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
if(NOT qt_core_dll)
  get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION)
endif()
get_filename_component(qt_bin "${qt_core_dll}" DIRECTORY)
set(runtime_dirs ${qt_bin})
foreach(dll IN ITEMS libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The compiler does not know where ${dll} is")
  endif()
  get_filename_component(dir "${found}" DIRECTORY)
  get_filename_component(dir "${dir}" REALPATH)
  list(APPEND runtime_dirs ${dir})
endforeach()
find_program(TALMIR_PE_OBJDUMP ${TALMIR_MINGW}-objdump REQUIRED)
# Debian's compiler DLLs keep their symbols (libstdc++-6.dll is 24 MB so).
find_program(TALMIR_PE_STRIP ${TALMIR_MINGW}-strip REQUIRED)

install(CODE "
  include(\"${PROJECT_SOURCE_DIR}/cmake/windows_dlls.cmake\")
  talmir_windows_dlls(shipped \"${TALMIR_PE_OBJDUMP}\" \"${runtime_dirs}\"
    \"$<TARGET_FILE:talmir>\" \"$<TARGET_FILE:talmir-cli>\" ${plugin_files})
  file(INSTALL \${shipped} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  foreach(dll IN LISTS shipped)
    get_filename_component(name \"\${dll}\" NAME)
    execute_process(COMMAND \"${TALMIR_PE_STRIP}\" --strip-unneeded
      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${name}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
")
