# Builds the shipped databases with the program itself: "eco" on data/eco.txt, then "bookup" on
# data/games.pgn (the book keeps the classified positions, so it needs the ECO database first),
# then "bookcheck", whose marks of losing book moves go to BookCheck.db.
# The results land in the build's data directory, from where the program finds them and the
# install step copies them to share/velk. Include this after the velk target (and after the
# test targets, so that the end-to-end tests wait for the databases).

set(VELK_DB_WORK_DIR "${CMAKE_BINARY_DIR}/databases")
set(VELK_DB_OUTPUTS "${VELK_BUILD_DATA_DIR}/Eco.db" "${VELK_BUILD_DATA_DIR}/Book.db"
                    "${VELK_BUILD_DATA_DIR}/BookCheck.db")
# Depth of the book check; sanitizer builds search several times slower and check shallower.
if(VELK_SANITIZE)
  set(VELK_BOOK_CHECK_DEPTH 3)
else()
  set(VELK_BOOK_CHECK_DEPTH 8)
endif()
# The check shares its positions among worker processes (the result does not depend on how
# many); 0 lets the program take one a processor, at most 8. The Makefile passes its JOBS.
set(VELK_BOOK_CHECK_PROCESSES 0 CACHE STRING "Worker processes of the book check (0: automatic)")

add_custom_command(
  OUTPUT ${VELK_DB_OUTPUTS}
  COMMAND ${CMAKE_COMMAND}
          -DVELK=$<TARGET_FILE:velk>
          -DWORK_DIR=${VELK_DB_WORK_DIR}
          -DECO_SOURCE=${CMAKE_SOURCE_DIR}/data/eco.txt
          -DBOOK_SOURCE=${CMAKE_SOURCE_DIR}/data/games.pgn
          -DOUT_DIR=${VELK_BUILD_DATA_DIR}
          -DCHECK_DEPTH=${VELK_BOOK_CHECK_DEPTH}
          -DCHECK_PROCESSES=${VELK_BOOK_CHECK_PROCESSES}
          -P ${CMAKE_SOURCE_DIR}/cmake/make_databases.cmake
  DEPENDS velk
          ${CMAKE_SOURCE_DIR}/data/eco.txt
          ${CMAKE_SOURCE_DIR}/data/games.pgn
          ${CMAKE_SOURCE_DIR}/cmake/make_databases.cmake
  COMMENT "Building Eco.db, Book.db and BookCheck.db"
  VERBATIM)

add_custom_target(velk_databases ALL DEPENDS ${VELK_DB_OUTPUTS})

if(TARGET test_e2e)
  add_dependencies(test_e2e velk_databases)
endif()
