# Fails if BINARY holds an instruction that the VFPv3-D16 baseline lacks:
# fused multiply-add (VFPv4), Advanced SIMD (NEON), or the registers
# d16-d31. The linker keeps only the first object's build attributes, so
# only the instructions themselves tell. They are decoded with every feature
# on, so that such an instruction shows by name and not as <unknown>.
#   cmake -DOBJDUMP=... -DBINARY=... -P vfpv3_d16_check.cmake

get_filename_component(name ${BINARY} NAME)
set(listing ${CMAKE_CURRENT_BINARY_DIR}/${name}.disassembly.txt)
execute_process(COMMAND ${OBJDUMP} --disassemble --no-show-raw-insn --mattr=+neon,+vfp4,+d32 ${BINARY}
    OUTPUT_FILE ${listing} ERROR_VARIABLE objdump_error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot disassemble ${BINARY}: ${objdump_error}")
endif()

set(function_header "^[0-9a-f]+ <([^>]+)>:$")
set(fused "\t(vfma|vfms|vfnma|vfnms)[.\t]")
set(neon_type "\tv[a-z0-9]+\\.(i8|i16|i32|i64|p8|p16)[.\t]")
set(neon_load_store "\tv(ld|st)[1-4]\\.")
# Operands only: after the mnemonic's tab, before a <symbol> or @ comment.
set(high_register "\t[^<@]*[ {,\t](d1[6-9]|d2[0-9]|d3[01]|q[0-9]|q1[0-5])([^0-9a-z_]|$)")
file(STRINGS ${listing} lines
    REGEX "${function_header}|${fused}|${neon_type}|${neon_load_store}|${high_register}")

# libunwind's VFPv3 save and restore touch d16-d31, but only run for a frame
# whose unwind table says it saved them, which baseline code never does.
set(allowed_function "^_ZN9libunwind13Registers_arm[0-9]+(save|restore)VFPv3EPv$")

set(function "")
set(instruction_lines 0)
set(offending "")
foreach(line IN LISTS lines)
    if(line MATCHES "${function_header}")
        set(function ${CMAKE_MATCH_1})
    elseif(NOT function MATCHES "${allowed_function}")
        string(APPEND offending "  <${function}>: ${line}\n")
    endif()
endforeach()

file(STRINGS ${listing} all_instructions REGEX "^ +[0-9a-f]+:[ \t]")
list(LENGTH all_instructions instruction_count)
if(instruction_count LESS 1000)
    message(FATAL_ERROR "only ${instruction_count} instructions decoded in ${BINARY}: is the listing complete?")
endif()
if(offending)
    message(FATAL_ERROR "${BINARY} uses instructions outside VFPv3-D16:\n${offending}")
endif()
message(STATUS "${BINARY}: ${instruction_count} instructions, all within VFPv3-D16")
