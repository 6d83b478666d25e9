# The GoogleTest programs of the tests and of the benchmark.
# GoogleTest built from source with the same compiler as the program.
set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# With MSVC, the static C run-time, as the program has.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

include(GoogleTest)

# talvrin_test(NAME [SERIAL] SOURCES ...): a GoogleTest program whose tests
# CTest lists when it runs them, so building needs no Wine. SERIAL tests
# run alone. The full-disk and fixed-clock cases run only as entries of
# their own (tests/CMakeLists.txt).
function(talvrin_test name)
  cmake_parse_arguments(PARSE_ARGV 1 TEST "SERIAL" "" "SOURCES")
  add_executable(${name} ${TEST_SOURCES})
  target_link_libraries(${name} PRIVATE gtest_main talvrin_test_support advapi32)
  if(MINGW)
    target_link_options(${name} PRIVATE -static)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "-SaveOnCloseOnAFullDisk.*:SaveOnCloseAtAFixedTime.*"
    PROPERTIES TIMEOUT 120 RUN_SERIAL ${TEST_SERIAL})
endfunction()
