# orsanto_delay_user32(target): the target loads user32 on first use, not at
# start. The agent does so (under Wine user32's load is most of a start-up,
# and a program at rest does without it), and so does the bench's design
# baseline. MinGW needs an import library made for that from the list of the
# functions called (cmake/user32-delayed.def; a test checks it is complete:
# the agent must not import user32 at start).
set(ORSANTO_USER32_LIST ${CMAKE_CURRENT_LIST_DIR}/user32-delayed.def)

function(orsanto_delay_user32 target)
  if(MINGW)
    set(delayed ${CMAKE_BINARY_DIR}/libuser32-delayed.a)
    if(NOT TARGET orsanto-user32-delayed)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # The clang build links with lld, with which binutils' delay-load
        # library crashes at the first call (lld places its import address
        # table where it cannot be written). lld delay-loads by itself from a
        # short import library that llvm-dlltool makes from the same list.
        find_program(ORSANTO_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
        set(make ${ORSANTO_LLVM_DLLTOOL} -m i386:x86-64 -d ${ORSANTO_USER32_LIST} -D user32.dll -l ${delayed})
      else()
        find_program(ORSANTO_DLLTOOL NAMES ${CMAKE_DLLTOOL} x86_64-w64-mingw32-dlltool REQUIRED)
        set(make ${ORSANTO_DLLTOOL} --input-def ${ORSANTO_USER32_LIST} --dllname user32.dll
            --output-delaylib ${delayed})
      endif()
      add_custom_command(OUTPUT ${delayed} COMMAND ${make} DEPENDS ${ORSANTO_USER32_LIST})
      add_custom_target(orsanto-user32-delayed DEPENDS ${delayed})
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # MinGW-w64's delayimp brings the helper that loads the library.
      target_link_libraries(${target} PRIVATE delayimp)
      target_link_options(${target} PRIVATE -Wl,-Xlink=-delayload:user32.dll)
    endif()
    add_dependencies(${target} orsanto-user32-delayed)
    # Last of the target's libraries: after those that call user32, before
    # the plain user32 the toolchain adds.
    target_link_libraries(${target} PRIVATE ${delayed})
  elseif(MSVC)
    target_link_options(${target} PRIVATE /DELAYLOAD:user32.dll)
    target_link_libraries(${target} PRIVATE delayimp)
  endif()
endfunction()
