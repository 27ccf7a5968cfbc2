# Script mode: runs "VELK --bench" in WORK_DIR and compares its node total with the number recorded
# in SIGNATURE (the last line that is not a comment).
foreach(var VELK WORK_DIR SIGNATURE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "bench_signature.cmake: ${var} is not set")
  endif()
endforeach()

file(STRINGS "${SIGNATURE}" lines REGEX "^[0-9]+$")
list(LENGTH lines count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${SIGNATURE} must hold exactly one number line")
endif()
set(expected ${lines})

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND "${VELK}" --bench
  WORKING_DIRECTORY "${WORK_DIR}"
  OUTPUT_VARIABLE output
  RESULT_VARIABLE status
  TIMEOUT 300)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velk --bench exited with ${status}:\n${output}")
endif()
string(REGEX MATCHALL "[0-9]+ nodes " positions "${output}")
list(LENGTH positions searched)
if(NOT output MATCHES "\nTotal nodes: ([0-9]+)\nNodes/second: [0-9]+\n$" OR NOT searched EQUAL 30)
  message(FATAL_ERROR "velk --bench printed no total after 30 positions:\n${output}")
endif()
set(got ${CMAKE_MATCH_1})
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "Search signature changed: ${SIGNATURE} records ${expected}, velk --bench "
                      "gives ${got}. A commit that changes search or evaluation behaviour records "
                      "the new total there and says so in its message.")
endif()
message(STATUS "Search signature ${got}")
