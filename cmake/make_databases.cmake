# Script mode: runs VELK in a scratch WORK_DIR with "eco", "bookup" and "bookcheck" commands and
# copies the databases it writes to OUT_DIR. A failure stops the build instead of shipping a bad file.

foreach(var VELK WORK_DIR ECO_SOURCE BOOK_SOURCE OUT_DIR CHECK_DEPTH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_databases.cmake: ${var} is not set")
  endif()
endforeach()

if(NOT DEFINED CHECK_PROCESSES OR CHECK_PROCESSES STREQUAL "")
  set(CHECK_PROCESSES 0)
endif()
set(check_args "${CHECK_DEPTH}")
if(CHECK_PROCESSES GREATER 64)
  set(CHECK_PROCESSES 64) # the most the command takes
endif()
if(CHECK_PROCESSES GREATER 0)
  set(check_args "${CHECK_DEPTH} ${CHECK_PROCESSES}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# The check marks the book moves that lose against the engine's own short search.
file(WRITE "${WORK_DIR}/commands.txt"
     "eco ${ECO_SOURCE}\nbookup ${BOOK_SOURCE}\nbookcheck ${check_args}\nquit\n")

# Sanitizer builds: the databases the program keeps until it quits are not leaks.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(
  COMMAND "${VELK}"
  WORKING_DIRECTORY "${WORK_DIR}"
  INPUT_FILE "${WORK_DIR}/commands.txt"
  OUTPUT_FILE "${WORK_DIR}/output.txt"
  ERROR_FILE "${WORK_DIR}/errors.txt"
  RESULT_VARIABLE status
  TIMEOUT 1200)

file(READ "${WORK_DIR}/output.txt" output)
if(NOT status EQUAL 0
   OR NOT output MATCHES "ECO database created"
   OR NOT output MATCHES "Book check at depth"
   OR output MATCHES "Can't"
   OR NOT EXISTS "${WORK_DIR}/Eco.db"
   OR NOT EXISTS "${WORK_DIR}/Book.db"
   OR NOT EXISTS "${WORK_DIR}/BookCheck.db")
  message(FATAL_ERROR "Building the databases failed (status ${status}); see ${WORK_DIR}/output.txt")
endif()
string(REGEX MATCH "Book check at depth[^\n]*" check_line "${output}")
message(STATUS "${check_line}")
foreach(db Eco.db Book.db BookCheck.db)
  file(SIZE "${WORK_DIR}/${db}" size)
  if(size LESS_EQUAL 4)
    message(FATAL_ERROR "${db} came out empty; see ${WORK_DIR}/output.txt")
  endif()
  file(COPY_FILE "${WORK_DIR}/${db}" "${OUT_DIR}/${db}")
endforeach()
