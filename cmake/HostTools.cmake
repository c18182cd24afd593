# Build-time tools run on the machine that builds. A cross build (the web page, compiled to
# WebAssembly) cannot run what its own compiler makes, so it compiles them at configure time with
# the build machine's compiler; the native build makes them as ordinary targets.
#   kwo_host_tool(NAME SOURCE [LIBRARIES...]) sets KWO_TOOL_<NAME> to the command to run.
function(kwo_host_tool name source)
  if(NOT CMAKE_CROSSCOMPILING)
    add_executable(${name} ${source})
    if(ARGN)
      target_link_libraries(${name} PRIVATE ${ARGN})
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
    set(KWO_TOOL_${name} ${name} PARENT_SCOPE)
    return()
  endif()
  find_program(KWO_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KWO_HOST_CXX)
    message(FATAL_ERROR "No C++ compiler of the build machine for the build-time tools")
  endif()
  set(libraries)
  foreach(library ${ARGN})
    if(library STREQUAL "ZLIB::ZLIB")
      list(APPEND libraries -lz)
    else()
      list(APPEND libraries ${library})
    endif()
  endforeach()
  set(exe ${CMAKE_BINARY_DIR}/tools/${name})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  execute_process(
    COMMAND ${KWO_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -I${CMAKE_SOURCE_DIR} -o ${exe} ${source}
            ${libraries}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Building the tool ${name} with ${KWO_HOST_CXX} failed:\n${errors}")
  endif()
  # A changed tool source is built anew at the next configure, which the build then runs.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(KWO_TOOL_${name} ${exe} PARENT_SCOPE)
endfunction()
