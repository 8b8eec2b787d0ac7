# Fails unless BINARY is a hard-float EABI5 ARM position-independent
# executable whose interpreter is LOADER and whose NEEDED entries are exactly
# the list NEEDED: any other shared library (a C++ runtime, libgcc_s, libm)
# would be missing on the device.
#   cmake -DREADELF=... -DBINARY=... -DLOADER=... -DNEEDED=a;b -P elf_check.cmake

execute_process(COMMAND ${READELF} --file-header --program-headers --dynamic ${BINARY}
    OUTPUT_VARIABLE elf ERROR_VARIABLE elf_error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} cannot read ${BINARY}: ${elf_error}")
endif()

set(problems "")

if(NOT elf MATCHES "Machine: +ARM\n")
    string(APPEND problems "not an ARM binary\n")
endif()
if(NOT elf MATCHES "Type: +DYN ")
    string(APPEND problems "not a position-independent executable\n")
endif()
if(elf MATCHES "Flags: +(0x[0-9a-fA-F]+)")
    set(flags ${CMAKE_MATCH_1})
    math(EXPR eabi_version "(${flags} >> 24) & 0xff")
    math(EXPR hard_float "${flags} & 0x400") # EF_ARM_ABI_FLOAT_HARD
    if(NOT eabi_version EQUAL 5 OR hard_float EQUAL 0)
        string(APPEND problems "ELF flags ${flags}: want EABI version 5 with the hard-float flag\n")
    endif()
else()
    string(APPEND problems "no ELF flags in the header\n")
endif()

if(elf MATCHES "Requesting program interpreter: ([^]\n]*)\\]")
    if(NOT CMAKE_MATCH_1 STREQUAL LOADER)
        string(APPEND problems "interpreter is ${CMAKE_MATCH_1}, want ${LOADER}\n")
    endif()
else()
    string(APPEND problems "no program interpreter: a static binary cannot dlopen\n")
endif()

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed_lines "${elf}")
set(needed "")
foreach(line IN LISTS needed_lines)
    string(REGEX REPLACE ".*\\[([^]]*)\\]$" "\\1" library "${line}")
    list(APPEND needed ${library})
endforeach()
if(NOT needed STREQUAL NEEDED)
    string(APPEND problems "NEEDED is [${needed}], want [${NEEDED}]\n")
endif()

if(problems)
    message(FATAL_ERROR "${BINARY}:\n${problems}")
endif()
message(STATUS "${BINARY}: ARM EABI5 hard-float PIE, interpreter ${LOADER}, NEEDED ${needed}")
