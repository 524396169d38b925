# cmake -DCTEST=... -DBUILD_DIR=... -P check_soak_timeout.cmake
cmake_minimum_required(VERSION 3.25)
# Asks ctest, as a user would run it, which time-out the soak gets for a few lengths.
function(soak_timeout seconds out)
  if(seconds STREQUAL "")
    set(env -E env --unset=QUILLON_SOAK_SECONDS)
  else()
    set(env -E env "QUILLON_SOAK_SECONDS=${seconds}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} ${env} ${CTEST} --test-dir ${BUILD_DIR} -R "^soak_tests$"
            --show-only=json-v1
    OUTPUT_VARIABLE json RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest --show-only failed: ${status}")
  endif()
  string(JSON count LENGTH "${json}" tests)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected the one soak test, found ${count}")
  endif()
  string(JSON properties GET "${json}" tests 0 properties)
  string(JSON n LENGTH "${properties}")
  math(EXPR last "${n} - 1")
  foreach(i RANGE ${last})
    string(JSON name GET "${properties}" ${i} name)
    if(name STREQUAL "TIMEOUT")
      string(JSON value GET "${properties}" ${i} value)
      set(${out} ${value} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the soak test has no TIMEOUT")
endfunction()

# seconds asked for -> time-out expected: the soak's own default (60 s) for anything
# that is not a positive number, a quarter more and four minutes.
foreach(row "|315" "60|315" "abc|315" "0|315" "-5|315" "1|241" "600|990" " +1200|1740"
            "3600.5|4740" "0900|1365")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 seconds)
  list(GET row 1 expected)
  soak_timeout("${seconds}" actual)
  if(NOT actual EQUAL expected)
    message(FATAL_ERROR "QUILLON_SOAK_SECONDS='${seconds}': time-out ${actual}, expected ${expected}")
  endif()
  message(STATUS "QUILLON_SOAK_SECONDS='${seconds}': time-out ${actual}")
endforeach()
