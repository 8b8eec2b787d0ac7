# Runs the cross-built program under the emulator on a machine without the
# target's X11 libraries: it must say on standard error, in one line starting
# "X11 backend failed: ", that libX11.so.6 is missing, and exit with 101.
#   cmake "-DCOMMAND=<emulator>;<its options>;<program>" -P missing_x11_check.cmake

if(NOT COMMAND)
    message(FATAL_ERROR "COMMAND is not set")
endif()

execute_process(COMMAND ${COMMAND}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
    TIMEOUT 60)
message(STATUS "exit status: ${status}\nstandard output:\n${out}\nstandard error:\n${err}")

set(problems "")
if(NOT status STREQUAL "101")
    string(APPEND problems "exit status ${status}, want 101\n")
endif()
if(NOT err MATCHES "(^|\n)X11 backend failed: [^\n]*libX11\\.so\\.6")
    string(APPEND problems "standard error has no line starting \"X11 backend failed: \" that names libX11.so.6\n")
endif()
if(problems)
    message(FATAL_ERROR "${problems}")
endif()
