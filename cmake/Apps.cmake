# Reads the app registry (adapters/apps.def) for the build:
#
#   ONDECK_SERVED_APPS   the ids of the served apps, in load order
#   ONDECK_APP_BUNDLES   the bundle identifiers of all fifteen apps, in load order
#
# The folders of a served app (its adapter, host stand-in and tests) are
# added from these lists; nothing else names an app.
set(ONDECK_APP_REGISTRY ${PROJECT_SOURCE_DIR}/adapters/apps.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ONDECK_APP_REGISTRY})
file(STRINGS ${ONDECK_APP_REGISTRY} _app_rows REGEX "^ONDECK_APP(_PLANNED)?\\(")
set(ONDECK_SERVED_APPS "")
set(ONDECK_APP_BUNDLES "")
foreach(_row IN LISTS _app_rows)
  if(NOT _row MATCHES "^ONDECK_APP(_PLANNED)?\\(([a-z_][a-z0-9_]*), \"[^\"]+\", \"([^\"]+)\"\\)$")
    message(FATAL_ERROR "adapters/apps.def: cannot read the row '${_row}'")
  endif()
  list(APPEND ONDECK_APP_BUNDLES "${CMAKE_MATCH_3}")
  if(NOT CMAKE_MATCH_1)
    list(APPEND ONDECK_SERVED_APPS "${CMAKE_MATCH_2}")
  endif()
endforeach()

# Adds the folder <id> of the current source folder for every served app;
# an app whose folder is not there yet fails the configuration, saying so.
function(ondeck_add_app_folders)
  foreach(_id IN LISTS ONDECK_SERVED_APPS)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_id}/CMakeLists.txt)
      file(RELATIVE_PATH _where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${_id})
      message(FATAL_ERROR "the app '${_id}' is served (adapters/apps.def) but ${_where}/CMakeLists.txt is missing")
    endif()
    add_subdirectory(${_id})
  endforeach()
endfunction()
