# Version blocks for the product's programs and libraries other than the
# agent (whose resources/version.rc keeps its published strings): one
# template, resources/program_version.rc.in, configured for each target.
# The installer package's File table takes every program's version from its
# block (scripts/package.sh), so a changed program is replaced on upgrade
# and repair.

# orsanto_version_block(target description [version]): target gets a block
# with that FileDescription and version (MAJOR.MINOR.PATCH, the project's
# unless given).
function(orsanto_version_block target description)
  set(version ${PROJECT_VERSION})
  if(ARGC GREATER 2)
    set(version ${ARGV2})
  endif()
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "${target}: version '${version}' is not MAJOR.MINOR.PATCH")
  endif()
  set(ORSANTO_BLOCK_MAJOR ${CMAKE_MATCH_1})
  set(ORSANTO_BLOCK_MINOR ${CMAKE_MATCH_2})
  set(ORSANTO_BLOCK_PATCH ${CMAKE_MATCH_3})
  set(ORSANTO_BLOCK_VERSION ${version})
  set(ORSANTO_BLOCK_DESCRIPTION ${description})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(ORSANTO_BLOCK_FILE_TYPE VFT_APP)
  elseif(type STREQUAL "SHARED_LIBRARY")
    set(ORSANTO_BLOCK_FILE_TYPE VFT_DLL)
  else()
    message(FATAL_ERROR "${target}: a version block is for a program or a library (DLL), not a ${type}")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/version-blocks/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/program_version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
