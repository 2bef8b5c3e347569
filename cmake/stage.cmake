# Stages the served tree: dist/ plus the page libraries that scripts/stage-libs.mjs copies beside it.
# cmake -DSOURCE_DIR=... -DSTAGE_DIR=... -DNODE=... -P stage.cmake
file(REMOVE_RECURSE "${STAGE_DIR}")
file(MAKE_DIRECTORY "${STAGE_DIR}")
file(COPY "${SOURCE_DIR}/dist/" DESTINATION "${STAGE_DIR}")
if(EXISTS "${SOURCE_DIR}/scripts/stage-libs.mjs")
  execute_process(COMMAND "${NODE}" "${SOURCE_DIR}/scripts/stage-libs.mjs" "${STAGE_DIR}"
    WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "stage-libs.mjs failed: ${rc}")
  endif()
endif()
# The folders of the component types described by data, then the list of embedded component types, components/types.json, from the staged type folders.
execute_process(COMMAND "${NODE}" "${SOURCE_DIR}/scripts/gen-types.mjs" "${STAGE_DIR}"
  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gen-types.mjs failed: ${rc}")
endif()
execute_process(COMMAND "${NODE}" "${SOURCE_DIR}/scripts/component-types.mjs" "${STAGE_DIR}"
  WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "component-types.mjs failed: ${rc}")
endif()
