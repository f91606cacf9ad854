# The sound libraries are opened with dlopen at the first sound (src/platform/mmsystem/
# sound_libraries.cpp), so an idle clock maps none of them. The platform takes only their
# headers; the files it opens are the ones built against (their SONAME), and the package
# names the packages that hold them in Depends, since dpkg-shlibdeps no longer sees them.
add_library(quorvel_sound_headers INTERFACE)
set(QUORVEL_SOUND_DEPENDS)
foreach(lib FLUIDSYNTH SDL2 SNDFILE)
  target_include_directories(quorvel_sound_headers INTERFACE ${${lib}_INCLUDE_DIRS})
  target_compile_options(quorvel_sound_headers INTERFACE ${${lib}_CFLAGS_OTHER})

  # The library file's own name, as the loader finds it: libfluidsynth.so.3.
  set(soname)
  foreach(path ${${lib}_LINK_LIBRARIES})
    if(path MATCHES "\\.so$" AND NOT soname)
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${path} OUTPUT_VARIABLE dump
        ERROR_QUIET RESULT_VARIABLE failed)
      if(NOT failed AND dump MATCHES "SONAME +([^\n ]+)")
        set(soname ${CMAKE_MATCH_1})
        file(REAL_PATH ${path} real)
      endif()
    endif()
  endforeach()
  if(NOT soname)
    message(FATAL_ERROR "no shared library file for ${lib} in '${${lib}_LINK_LIBRARIES}'")
  endif()

  # The Debian package that holds it, and the dependency its shlibs file gives for it.
  set(package)
  set(depends)
  find_program(DPKG_QUERY dpkg-query)
  if(DPKG_QUERY)
    execute_process(COMMAND ${DPKG_QUERY} -S ${real} OUTPUT_VARIABLE owner ERROR_QUIET)
    if(owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
      set(package ${CMAKE_MATCH_1})
      execute_process(COMMAND ${DPKG_QUERY} --control-path ${CMAKE_MATCH_1}${CMAKE_MATCH_2} shlibs
        OUTPUT_VARIABLE shlibs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(REGEX REPLACE "^(.*)\\.so\\.(.*)$" "\\1 \\2" key ${soname})
      if(shlibs AND EXISTS ${shlibs})
        file(STRINGS ${shlibs} lines)
        foreach(line ${lines})
          if(line MATCHES "^${key} (.+)$")
            set(depends ${CMAKE_MATCH_1})
          endif()
        endforeach()
      endif()
      if(NOT depends)
        set(depends ${package})
      endif()
      list(APPEND QUORVEL_SOUND_DEPENDS ${depends})
    endif()
  endif()
  if(NOT package)
    set(package "that holds ${soname}")
  endif()
  target_compile_definitions(quorvel_sound_headers INTERFACE
    QUORVEL_${lib}_FILE="${soname}" QUORVEL_${lib}_PACKAGE="${package}")
endforeach()
list(JOIN QUORVEL_SOUND_DEPENDS ", " QUORVEL_SOUND_DEPENDS)
