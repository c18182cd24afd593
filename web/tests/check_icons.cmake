# Each icon of the page (ICONS/kwoapp-SIZE.png, and maskable-SIZE.png for an installed page's
# shaped icon) must be the file the icon maker writes at its size; after a change to the icon,
# copy the new ones over (the message says how).
#   cmake -DMAKE_ICON=make_icon -DICONS=web/icons -DWORK=scratch -P check_icons.cmake
file(GLOB icons "${ICONS}/kwoapp-*.png" "${ICONS}/maskable-*.png")
if(NOT icons)
  message(FATAL_ERROR "no icons in ${ICONS}")
endif()
foreach(icon IN LISTS icons)
  string(REGEX MATCH "(kwoapp|maskable)-([0-9]+)\\.png$" name "${icon}")
  set(made "${WORK}/${name}")
  set(options ${CMAKE_MATCH_2})
  if(CMAKE_MATCH_1 STREQUAL "maskable")
    set(options --maskable ${CMAKE_MATCH_2})
  endif()
  execute_process(COMMAND "${MAKE_ICON}" ${options} "${made}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_icon ${options} failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${icon}" "${made}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${icon} is not the icon make_icon draws now: "
                        "make_icon ${options} ${icon}")
  endif()
  message(STATUS "${name}: as make_icon draws it")
endforeach()
