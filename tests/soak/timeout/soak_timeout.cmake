# Read by ctest each time it runs, not at configure time, so the soak's time-out
# follows the QUILLON_SOAK_SECONDS given to ctest itself: the length the soak will
# run (60 s unless a positive number is given), a quarter more, and four minutes for
# start-up, wind-down and a slow machine.
set(quillon_soak_seconds 60)
if("$ENV{QUILLON_SOAK_SECONDS}" MATCHES "^[ \t]*[+]?0*([1-9][0-9]*)")
  set(quillon_soak_seconds "${CMAKE_MATCH_1}")
  string(LENGTH "${quillon_soak_seconds}" quillon_soak_digits)
  if(quillon_soak_digits GREATER 8)
    set(quillon_soak_seconds 99999999)  # years; keeps the sum in range
  endif()
endif()
math(EXPR quillon_soak_timeout "${quillon_soak_seconds} + ${quillon_soak_seconds} / 4 + 240")
set_tests_properties(soak_tests PROPERTIES TIMEOUT ${quillon_soak_timeout})
