# The include graph runs one way, host file system < logic < platform < kit < front-ends: the
# careful save on the host's file system (hostfs/) includes nothing of the program; the program's
# logic reaches the machine only through the platform's services, each logic folder includes only
# its own and lower folders; the platform includes nothing above it (of the host's file system
# only the careful save); the front-ends' kit (kit/) stands on the platform alone and no logic or
# platform code includes it; only front-ends (and the tests around them) see the host seam; the
# window and the page leave the screen's colours to the kit's screen image; the page reads the
# program only through the machine, and the page and the window see of the logic the program's
# entry alone (app/run_program.h); only the desktop front-end (with its benchmarks) sees SDL; the
# PNG library includes nothing of the program.
#   cmake -DSOURCE_DIR=... -P tests/layering.cmake
cmake_minimum_required(VERSION 3.25)

# Logic folders and the folders each may include besides its own.
set(allowed_form "")
set(allowed_animation "")
set(allowed_intro "")
set(allowed_screen "form;animation")
set(allowed_output "form")
set(allowed_app "form;animation;screen;output;intro")
set(logic form animation intro screen output app)
# The platform headers logic may include: the services; the program's entry also its run.
set(platform_for_logic "platform/services.h")
set(platform_for_app "platform/services.h;platform/run.h")
# What the page (its tests apart) may include: the platform, the kit, the PNG library, its own
# folder, and of the logic the program's entry; the window too reaches the logic only through the
# program's entry.
set(allowed_web "platform;kit;png;web")
set(logic_for_web "app/run_program.h")
# Folders that are front-ends or stand around them, and the kit beneath them.
set(outer desktop replay web tests bench fuzz tools kit)

set(failures "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
foreach(file IN LISTS sources)
  if(file MATCHES "^(build|\\.git)" OR file MATCHES "/node_modules/")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" folder "${file}")
  # The window and the page show the kit's screen image: they read neither the palettes nor the
  # text cells as pixels themselves.
  if(folder MATCHES "^(desktop|web)$" AND NOT file MATCHES "/tests/")
    file(STRINGS "${SOURCE_DIR}/${file}" colours REGEX "[.>](palette|dac)\\[|DrawTextCells")
    if(colours)
      list(APPEND failures "${file}: converts the screen's colours itself, which the kit's screen image does")
    endif()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
      set(inc "${CMAKE_MATCH_1}")
    else()
      continue()
    endif()
    # SDL belongs to the desktop front-end alone (and the benchmarks that measure it).
    if(inc MATCHES "^SDL" AND NOT folder MATCHES "^(desktop|bench)$")
      list(APPEND failures "${file}: includes ${inc}, but only desktop/ may use SDL")
    endif()
    if(NOT inc MATCHES "^([a-z]+)/")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${target}" OR NOT EXISTS "${SOURCE_DIR}/${inc}")
      continue()  # a system header such as <sys/stat.h>
    endif()
    if(folder IN_LIST logic)
      if(target STREQUAL "platform")
        set(ok "${platform_for_logic}")
        if(folder STREQUAL "app")
          set(ok "${platform_for_app}")
        endif()
        if(NOT inc IN_LIST ok)
          list(APPEND failures "${file}: includes ${inc}, but logic reaches the machine through services.h alone")
        endif()
      elseif(NOT target STREQUAL folder AND NOT target IN_LIST allowed_${folder})
        list(APPEND failures "${file}: includes ${inc}, a folder above or beside ${folder}/")
      endif()
    elseif(folder STREQUAL "platform")
      if(NOT target STREQUAL "platform" AND NOT inc STREQUAL "hostfs/careful_save.h")
        list(APPEND failures "${file}: includes ${inc}, but the platform includes nothing above it")
      endif()
    elseif(folder STREQUAL "hostfs")
      if(NOT target STREQUAL "hostfs")
        list(APPEND failures "${file}: includes ${inc}, but the host's file system knows nothing of the program")
      endif()
    elseif(folder STREQUAL "kit")
      if(NOT target MATCHES "^(kit|platform)$" AND NOT file MATCHES "/tests/")
        list(APPEND failures "${file}: includes ${inc}, but the kit stands on the platform alone")
      endif()
    elseif(folder STREQUAL "png" AND NOT target STREQUAL "png")
      list(APPEND failures "${file}: includes ${inc}, but the PNG library stands on its own")
    elseif(folder STREQUAL "web" AND NOT file MATCHES "/tests/" AND NOT target IN_LIST allowed_web
           AND NOT inc IN_LIST logic_for_web)
      list(APPEND failures "${file}: includes ${inc}, but the page reads the program only through the machine")
    elseif(folder STREQUAL "desktop" AND NOT file MATCHES "/tests/" AND target IN_LIST logic
           AND NOT inc IN_LIST logic_for_web)
      list(APPEND failures "${file}: includes ${inc}, but the window reaches the program only through its entry")
    endif()
    # The seam's other side and the platform's insides.
    if(inc STREQUAL "platform/host.h" AND NOT folder IN_LIST outer
       AND NOT folder STREQUAL "platform")
      list(APPEND failures "${file}: includes ${inc}, which only front-ends use")
    endif()
    if(inc MATCHES "^platform/private/" AND NOT folder STREQUAL "platform")
      list(APPEND failures "${file}: includes ${inc}, internal to the platform")
    endif()
    if(inc STREQUAL "platform/testing.h" AND NOT folder MATCHES "^(tests|bench|fuzz)$"
       AND NOT file MATCHES "/tests/")
      list(APPEND failures "${file}: includes ${inc}, which is for tests")
    endif()
    # Front-ends do not include one another.
    if(folder MATCHES "^(desktop|replay|web)$" AND target MATCHES "^(desktop|replay|web)$"
       AND NOT target STREQUAL folder AND NOT file MATCHES "/tests/")
      list(APPEND failures "${file}: includes ${inc}, another front-end")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Include layering broken:\n${text}")
endif()
message(STATUS "Include layering holds")
