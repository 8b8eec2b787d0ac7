# Installs the build into a fresh prefix and checks the desktop integration:
# the menu entry, the AppStream metainfo, the manual page, and the three
# theme icons holding the window icon's pixels, and the licence. Run with -P;
# needs BUILD_DIR, PREFIX, PNG_TOOL, DESKTOP_ENTRY, METAINFO, MAN_PAGE, LICENSE
# and EXPECT_PROGRAM (true
# when the build has a zintar-balls target).

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(failures "")

if(EXPECT_PROGRAM AND NOT EXISTS "${PREFIX}/bin/zintar-balls")
    string(APPEND failures "bin/zintar-balls is not installed\n")
endif()

# Each installed file is a copy of its source.
foreach(pair IN ITEMS
        "share/applications/zintar-balls.desktop=${DESKTOP_ENTRY}"
        "share/metainfo/org.zintarballs.ZintarBalls.metainfo.xml=${METAINFO}"
        "share/man/man6/zintar-balls.6=${MAN_PAGE}"
        "share/doc/zintar-balls/LICENSE=${LICENSE}")
    string(REGEX REPLACE "=.*" "" installed "${pair}")
    string(REGEX REPLACE "^[^=]*=" "" source "${pair}")
    if(NOT EXISTS "${PREFIX}/${installed}")
        string(APPEND failures "${installed} is not installed\n")
        continue()
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${source}" "${PREFIX}/${installed}"
                    RESULT_VARIABLE differs)
    if(differs)
        string(APPEND failures "the installed ${installed} differs from ${source}\n")
    endif()
endforeach()

foreach(size 16 32 64)
    set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/zintar-balls.png")
    if(NOT EXISTS "${png}")
        string(APPEND failures "share/icons/hicolor/${size}x${size}/apps/zintar-balls.png is not installed\n")
        continue()
    endif()
    execute_process(COMMAND "${PNG_TOOL}" verify ${size} "${png}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(APPEND failures "${size} px theme icon: ${output}")
    endif()
endforeach()

# The verifier must tell sizes apart, or the loop above proves nothing.
execute_process(COMMAND "${PNG_TOOL}" verify 32
                        "${PREFIX}/share/icons/hicolor/16x16/apps/zintar-balls.png"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
    string(APPEND failures "the PNG verifier accepted the 16 px icon as the 32 px one\n")
endif()

if(failures)
    message(FATAL_ERROR "install layout under ${PREFIX}:\n${failures}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
