# Strict protocol client runs against the built program (tests/tools/strict_client.py): the rules
# core's self-test, the XBoard handshake, two short games over XBoard and two over UCI with
# pondering, and analysis of a position with a single legal move. Included from CMakeLists.txt.
#
# Every check always runs. The lists below name the checks that fail against the program as it
# is today: they are reported as "expected [check] ..." and do not fail the test. Take a check out
# of its list once the fix for it is in (the run prints "held (listed as expected failure)" when a
# listed check did not fire; the rare ones need a soak to be sure, see the script's --help).
#
#   pv-stale        a line posted a moment before the engine reads the client's move (XBoard
#                   gives no way to tell them apart; the dropped ponder search's own lines no
#                   longer come out, the soak in tools/match/ponder_soak.sh counts the rest)
#   ping-in-search  a ping sent while the engine is on move is answered before the move
#
# move-legal, move-turn and error are enforced although the pondered move has been seen sent as
# the engine's own about once in 700 ponder cycles under xboard: two short games rarely meet it,
# and a forfeit is the fault that matters most.
set(STRICT_XBOARD_EXPECTED pv-stale ping-in-search)
set(STRICT_UCI_EXPECTED)
set(STRICT_ANALYSIS_EXPECTED)
set(STRICT_UCI_DEPTH_EXPECTED)

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: the strict_client tests are not registered")
  return()
endif()

set(strict_client ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/strict_client.py)
set(forced_move "7k/5K2/8/8/8/8/8/R7 b - - 0 1")
function(strict_expected out)
  list(JOIN ARGN "," joined)
  if(joined STREQUAL "")
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "--expect-fail=${joined}" PARENT_SCOPE)
  endif()
endfunction()
strict_expected(xboard_expected ${STRICT_XBOARD_EXPECTED})
strict_expected(uci_expected ${STRICT_UCI_EXPECTED})
strict_expected(analysis_expected ${STRICT_ANALYSIS_EXPECTED})
strict_expected(uci_depth_expected ${STRICT_UCI_DEPTH_EXPECTED})

add_test(NAME strict_client_selftest COMMAND ${strict_client} selftest)
set_tests_properties(strict_client_selftest PROPERTIES LABELS unit TIMEOUT 120)

add_test(NAME strict_xboard_handshake
  COMMAND ${strict_client} xboard --engine $<TARGET_FILE:velk> --games 0 ${xboard_expected})
add_test(NAME strict_xboard_games
  COMMAND ${strict_client} xboard --engine $<TARGET_FILE:velk> --games 2 --tc 4+0.1 --ponder
          --max-plies 60 ${xboard_expected})
add_test(NAME strict_uci_games
  COMMAND ${strict_client} uci --engine $<TARGET_FILE:velk> --games 2 --tc 4+0.1 --ponder
          --max-plies 60 ${uci_expected})
add_test(NAME strict_analysis
  COMMAND ${strict_client} analyze --engine $<TARGET_FILE:velk> --fen ${forced_move} --seconds 1
          --max-lines 200 ${analysis_expected})
add_test(NAME strict_uci_analysis
  COMMAND ${strict_client} analyze --protocol uci --engine $<TARGET_FILE:velk> --fen ${forced_move}
          --seconds 1 --max-lines 200 ${uci_expected})
add_test(NAME strict_uci_go_depth
  COMMAND ${strict_client} analyze --protocol uci --engine $<TARGET_FILE:velk> --fen ${forced_move}
          --go "depth 8" ${uci_depth_expected})
set_tests_properties(strict_xboard_handshake strict_xboard_games strict_uci_games strict_analysis
  strict_uci_analysis strict_uci_go_depth PROPERTIES LABELS e2e TIMEOUT 120)
