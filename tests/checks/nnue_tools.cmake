# The network file tools of tools/nnue (tests/tools/nnue_file_test.py): the file format, its
# checksum and the reference evaluation, in plain Python. Included from CMakeLists.txt.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: the network file tests are not registered")
  return()
endif()
add_test(NAME nnue_file COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/nnue_file_test.py)
set_tests_properties(nnue_file PROPERTIES LABELS unit TIMEOUT 120)
