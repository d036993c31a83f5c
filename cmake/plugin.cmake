# pex_add_plugin(<target> FILE <NAME> SOURCES <files...> [LIBS <libs...>] [DEFINES <defs...>])
# Builds a plug-in: a shared object named <NAME>.PEX in the plug-in output folder that exports
# only its entry point and descriptor, resolves every symbol at link time, and unloads cleanly
# (no GNU-unique symbols, which would keep its static state alive between runs).
function(pex_add_plugin target)
  cmake_parse_arguments(PEX "" "FILE" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_library(${target} MODULE ${PEX_SOURCES})
  target_link_libraries(${target} PRIVATE ${PEX_LIBS} pex_support pex_host_glue)
  target_compile_definitions(${target} PRIVATE ${PEX_DEFINES})
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden -fno-gnu-unique)
  target_link_options(${target} PRIVATE -Wl,-z,defs)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${PEX_FILE} SUFFIX ".PEX"
    LIBRARY_OUTPUT_DIRECTORY ${PEX_PLUGIN_OUTPUT_DIR})
endfunction()

# Static code linked into plug-ins is built hidden and without GNU-unique symbols as well.
function(pex_plugin_library target)
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden -fno-gnu-unique)
endfunction()
