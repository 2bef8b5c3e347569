# The asset table (generated at build time from the staged tree), the page API script, and the executable.
enable_language(ASM)
find_program(NODE_EXECUTABLE node)
set(GEN_DIR ${CMAKE_BINARY_DIR}/generated)
set(STAGE_DIR ${CMAKE_BINARY_DIR}/stage)
file(MAKE_DIRECTORY ${GEN_DIR})

# A file's bytes as a read-only symbol pair <symbol>, <symbol>_end.
function(embed_file symbol file out)
  set(SYMBOL ${symbol})
  set(FILE ${file})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/incbin.S.in ${out} @ONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${file})
endfunction()

add_executable(assetgen tools/assetgen.cpp)
target_link_libraries(assetgen PRIVATE halvec_asset_table)

file(GLOB_RECURSE DIST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/dist/*)
set(STAGE_INPUTS ${DIST_FILES} ${CMAKE_SOURCE_DIR}/cmake/stage.cmake)
foreach(extra package-lock.json scripts/stage-libs.mjs scripts/gen-types.mjs scripts/component-types.mjs)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${extra})
    list(APPEND STAGE_INPUTS ${CMAKE_SOURCE_DIR}/${extra})
  endif()
endforeach()
file(GLOB STAGE_SCRIPT_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/stage-libs.mjs ${CMAKE_SOURCE_DIR}/scripts/stage/*)
list(APPEND STAGE_INPUTS ${STAGE_SCRIPT_INPUTS})

set(ASSET_IMAGE ${GEN_DIR}/assets.bin)
set(ASSET_QUALITY 9 CACHE STRING "Brotli quality of the embedded asset table (0-11)")
add_custom_command(
  OUTPUT ${ASSET_IMAGE}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DSTAGE_DIR=${STAGE_DIR} -DNODE=${NODE_EXECUTABLE}
          -P ${CMAKE_SOURCE_DIR}/cmake/stage.cmake
  COMMAND assetgen ${STAGE_DIR} ${ASSET_IMAGE} ${ASSET_QUALITY}
  DEPENDS ${STAGE_INPUTS} assetgen
  COMMENT "Building the embedded asset table"
  VERBATIM)
add_custom_target(asset_table DEPENDS ${ASSET_IMAGE})

embed_file(halvec_asset_image ${ASSET_IMAGE} ${GEN_DIR}/asset_image.S)
embed_file(halvec_page_api_js ${CMAKE_SOURCE_DIR}/src/desktop/page_api.js ${GEN_DIR}/page_api.S)
embed_file(halvec_page_dialog_js ${CMAKE_SOURCE_DIR}/src/desktop/page_dialog.js ${GEN_DIR}/page_dialog.S)
target_sources(halvec_desktop PRIVATE ${GEN_DIR}/page_api.S ${GEN_DIR}/page_dialog.S)

add_executable(halvec-manager src/main.cpp ${GEN_DIR}/asset_image.S)
add_dependencies(halvec-manager asset_table)
target_link_libraries(halvec-manager PRIVATE halvec_desktop halvec_core)

# `cmake --install`: the program, its desktop entry, the project file type (*.zel) and the icon.
include(GNUInstallDirs)
install(TARGETS halvec-manager RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/com.halvec.manager.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/com.halvec.manager.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The desktop entry names the program where this install puts it (the prefix is the install's own).
install(CODE "set(HALVEC_ENTRY_IN \"${CMAKE_SOURCE_DIR}/packaging/linux/com.halvec.manager.desktop.in\")
  set(HALVEC_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(HALVEC_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/packaging/linux/install.cmake)
