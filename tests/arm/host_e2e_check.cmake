# Runs one test of the host-built end-to-end tests (TESTS, a GoogleTest
# binary) against this build's program, which the environment names
# (ZB_E2E_PROGRAM, ZB_E2E_PROGRAM_LAUNCHER): it must exit 0 having run and
# passed exactly that one test. GoogleTest alone passes a filter that
# matches nothing, as after a test is renamed.
#   cmake -DTESTS=<binary> -DFILTER=<Suite.Test> -P host_e2e_check.cmake

if(NOT TESTS OR NOT FILTER)
    message(FATAL_ERROR "TESTS and FILTER must be set")
endif()
if(NOT EXISTS "${TESTS}")
    message(FATAL_ERROR "${TESTS} does not exist: build the host's end-to-end tests first "
        "(scripts/arm/test.sh builds them with the release preset)")
endif()
if(NOT DEFINED ENV{ZB_E2E_PROGRAM} OR NOT EXISTS "$ENV{ZB_E2E_PROGRAM}")
    message(FATAL_ERROR "ZB_E2E_PROGRAM does not name the program to test: '$ENV{ZB_E2E_PROGRAM}'")
endif()

# Echoed as it runs: under emulation a test takes minutes.
execute_process(COMMAND "${TESTS}" "--gtest_filter=${FILTER}" --gtest_color=no
    OUTPUT_VARIABLE out ECHO_OUTPUT_VARIABLE
    ERROR_VARIABLE err ECHO_ERROR_VARIABLE
    RESULT_VARIABLE status)

set(problems "")
if(NOT status STREQUAL "0")
    string(APPEND problems "exit status ${status}, want 0\n")
endif()
if(NOT out MATCHES "\n\\[==========\\] 1 test from 1 test suite ran\\.")
    string(APPEND problems "the filter ${FILTER} did not select exactly one test\n")
endif()
if(NOT out MATCHES "\n\\[  PASSED  \\] 1 test\\.")
    string(APPEND problems "the test did not pass\n")
endif()
if(problems)
    message(FATAL_ERROR "${FILTER} against $ENV{ZB_E2E_PROGRAM}:\n${problems}")
endif()
