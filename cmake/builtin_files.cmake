# The engine's own files compiled into the player (src/gfx/builtinfiles.h):
# the bundled show's committed small font and bloom programs become byte
# arrays in a generated source, rebuilt when a file changes.
set(BUILTIN_FILES data/textures/smallfont.tga data/shaders/bloom.glsl data/shaders/bloom_pre.glsl)
set(BUILTIN_ROOT ${CMAKE_SOURCE_DIR}/show)
set(BUILTIN_OUT ${CMAKE_BINARY_DIR}/generated/builtin_files_data.cpp)
set(BUILTIN_DEPS)
foreach(f ${BUILTIN_FILES})
  list(APPEND BUILTIN_DEPS ${BUILTIN_ROOT}/${f})
endforeach()
string(REPLACE ";" "," BUILTIN_LIST "${BUILTIN_FILES}")
add_custom_command(OUTPUT ${BUILTIN_OUT}
  COMMAND ${CMAKE_COMMAND} -DROOT=${BUILTIN_ROOT} -DFILES=${BUILTIN_LIST} -DOUT=${BUILTIN_OUT}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  DEPENDS ${BUILTIN_DEPS} ${CMAKE_SOURCE_DIR}/cmake/embed_files.cmake
  COMMENT "Embedding the engine's own files")
target_sources(tidewater_core PRIVATE ${BUILTIN_OUT})
