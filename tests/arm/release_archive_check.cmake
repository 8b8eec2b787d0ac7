# Unpacks the release archive ARCHIVE into DESTINATION (emptied first) as a
# user would, and checks what they find: one folder named as the archive,
# holding exactly the program (executable), its desktop entry, AppStream
# file, man page, the theme icons as PNG files of their sizes and the
# project's licence; nothing else, so no build leftovers travel with it.
#   cmake -DARCHIVE=<.tar.gz> -DDESTINATION=<folder> -DLICENSE=<LICENSE> -P release_archive_check.cmake

if(NOT ARCHIVE OR NOT DESTINATION OR NOT LICENSE)
    message(FATAL_ERROR "ARCHIVE, DESTINATION and LICENSE must be set")
endif()
if(NOT EXISTS "${ARCHIVE}")
    message(FATAL_ERROR "${ARCHIVE} does not exist: scripts/arm/pack-release.sh makes it")
endif()

file(REMOVE_RECURSE "${DESTINATION}")
file(MAKE_DIRECTORY "${DESTINATION}")
# The system's tar, as the device's user unpacks it.
execute_process(COMMAND tar --extract --gzip --file=${ARCHIVE} --directory=${DESTINATION}
    RESULT_VARIABLE status ERROR_VARIABLE tar_error)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "tar cannot unpack ${ARCHIVE}: ${tar_error}")
endif()

get_filename_component(archive_name "${ARCHIVE}" NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" top "${archive_name}")
set(problems "")
file(GLOB tops RELATIVE "${DESTINATION}" "${DESTINATION}/*")
if(NOT tops STREQUAL top)
    string(APPEND problems "top level holds '${tops}', want the one folder '${top}'\n")
endif()

set(icon_sizes 16 32 64)
set(want
    bin/zintar-balls
    share/applications/zintar-balls.desktop
    share/doc/zintar-balls/LICENSE
    share/man/man6/zintar-balls.6
    share/metainfo/org.zintarballs.ZintarBalls.metainfo.xml)
foreach(size IN LISTS icon_sizes)
    list(APPEND want share/icons/hicolor/${size}x${size}/apps/zintar-balls.png)
endforeach()
list(SORT want)
file(GLOB_RECURSE have RELATIVE "${DESTINATION}/${top}" "${DESTINATION}/${top}/*")
list(SORT have)
if(NOT have STREQUAL want)
    string(REPLACE ";" "\n  " have_lines "${have}")
    string(REPLACE ";" "\n  " want_lines "${want}")
    string(APPEND problems "files:\n  ${have_lines}\nwant:\n  ${want_lines}\n")
endif()

set(program "${DESTINATION}/${top}/bin/zintar-balls")
execute_process(COMMAND test -x "${program}" RESULT_VARIABLE not_executable)
if(NOT not_executable EQUAL 0)
    string(APPEND problems "bin/zintar-balls is not executable\n")
endif()

# A PNG's signature, then the IHDR chunk with width and height (big endian).
foreach(size IN LISTS icon_sizes)
    set(png "${DESTINATION}/${top}/share/icons/hicolor/${size}x${size}/apps/zintar-balls.png")
    if(EXISTS "${png}")
        file(READ "${png}" head LIMIT 24 HEX)
        string(SUBSTRING "${head}" 0 16 signature)
        string(SUBSTRING "${head}" 32 8 width_hex)
        string(SUBSTRING "${head}" 40 8 height_hex)
        math(EXPR width "0x${width_hex}")
        math(EXPR height "0x${height_hex}")
        if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
            string(APPEND problems "the ${size} px icon is not a ${size}x${size} PNG (header ${head})\n")
        endif()
    endif()
endforeach()

set(license "${DESTINATION}/${top}/share/doc/zintar-balls/LICENSE")
if(EXISTS "${license}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${LICENSE}" "${license}" RESULT_VARIABLE differs)
    if(differs)
        string(APPEND problems "share/doc/zintar-balls/LICENSE differs from the project's LICENSE\n")
    endif()
endif()

if(problems)
    message(FATAL_ERROR "${ARCHIVE}:\n${problems}")
endif()
