# The layers' include roots: the compiler keeps includes running one way.
# A layer's library does not see the source tree; it sees a folder of its
# own in the build tree, <build>/include-roots/<layer>/, which holds one
# forwarding header for each header of that layer and of the layers below it
# (<root>/core/text.h holds #include "<source>/core/text.h"), and include/.
# An include that runs up a layer, or from the product into support/, tools/,
# bench/ or tests/, names a file that root lacks and does not compile.
#
# Plain files, no links, so MSVC on Windows builds the same way. The
# forwarders are made at configure time from globs that CMake checks again
# at every build, so a new header is picked up with no edit. A quoted include
# is first looked up beside the including file: the layer folders hold no
# subfolders, so "job/x.h" from core/ finds nothing there and goes to the root.
#
# What links a layer's library sees its root: a library's root is a usage
# requirement, and every root holds the roots below it.

# orsanto_include_root(target layer [layer below...]): target is the library
# of the source folder layer, on the layers named after it.
function(orsanto_include_root target layer)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${layer})
  set(forwarders "")
  set(sweep "// Every header of ${layer}/, compiled through its include root.\n")
  foreach(folder ${layer} ${ARGN})
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header ${headers})
      # Written only when it changes, so a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${root}/${header} CONTENT "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n" @ONLY)
      list(APPEND forwarders ${root}/${header})
      if(folder STREQUAL layer)
        string(APPEND sweep "#include \"${header}\"\n")
      endif()
    endforeach()
  endforeach()
  # A header removed or moved takes its forwarder with it.
  file(GLOB_RECURSE stale ${root}/*)
  if(forwarders)
    list(REMOVE_ITEM stale ${forwarders})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  target_include_directories(${target} PUBLIC ${root} ${PROJECT_SOURCE_DIR}/include)

  # Every header of the layer, compiled through the root before the layer's
  # library (so a header that no source of the layer includes is held to the
  # layer's includes too), in an object of its own that nothing links.
  set(sweepFile ${CMAKE_BINARY_DIR}/layer-headers/${layer}.cpp)
  file(CONFIGURE OUTPUT ${sweepFile} CONTENT "${sweep}" @ONLY)
  add_library(${target}-headers OBJECT ${sweepFile})
  target_include_directories(${target}-headers PRIVATE ${root} ${PROJECT_SOURCE_DIR}/include)
  add_dependencies(${target} ${target}-headers)
endfunction()
