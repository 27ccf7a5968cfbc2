# Script mode: fails when a C++ file under src/, tests/ or tools/ of SOURCE_DIR differs from what
# clang-format makes of it with the repository's .clang-format ("make format" rewrites them).
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "format.cmake: SOURCE_DIR is not set")
endif()
find_program(clang_format NAMES clang-format)
if(NOT clang_format)
  message(FATAL_ERROR "clang-format not found (tools/build/install-deps.sh installs it)")
endif()
file(GLOB_RECURSE files
  "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h"
  "${SOURCE_DIR}/tests/*.cpp" "${SOURCE_DIR}/tests/*.h"
  "${SOURCE_DIR}/tools/*.cpp" "${SOURCE_DIR}/tools/*.h")
execute_process(
  COMMAND "${clang_format}" --dry-run --Werror ${files}
  WORKING_DIRECTORY "${SOURCE_DIR}"
  RESULT_VARIABLE status
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Files not formatted (run: make format):\n${errors}")
endif()
