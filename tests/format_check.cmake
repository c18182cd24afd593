# Every C++ file git knows follows the repository's .clang-format. (A checkout that another user
# owns, as root finds one in CI, is listed all the same.)
#   cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P tests/format_check.cmake
cmake_minimum_required(VERSION 3.25)

find_program(GIT git REQUIRED)
execute_process(COMMAND ${GIT} -c safe.directory=* ls-files -- "*.cpp" "*.h"
                WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE listed RESULT_VARIABLE listing)
if(NOT listing EQUAL 0)
  message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
endif()
string(REPLACE "\n" ";" files "${listed}")
list(FILTER files EXCLUDE REGEX "^$")
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "git lists no C++ files in ${SOURCE_DIR}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE formatted)
if(NOT formatted EQUAL 0)
  message(FATAL_ERROR "clang-format finds files above that do not follow .clang-format")
endif()
message(STATUS "${count} C++ files follow .clang-format")
