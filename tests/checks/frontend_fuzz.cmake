# Seeded hostile input for each front end (tests/fuzz/frontend_fuzz.py): console, XBoard and UCI,
# a few thousand lines each. Labelled "fuzz" so that the sanitizer build runs them too ("make
# test-asan"). Included from CMakeLists.txt.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: the front-end fuzz runs are not registered")
  return()
endif()
foreach(front_end console xboard uci)
  add_test(NAME fuzz_${front_end}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/fuzz/frontend_fuzz.py
            --velk $<TARGET_FILE:velk> --front-end ${front_end} --seed 1)
  set_tests_properties(fuzz_${front_end} PROPERTIES LABELS fuzz TIMEOUT 120)
endforeach()
