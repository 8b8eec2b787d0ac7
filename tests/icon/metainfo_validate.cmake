# Validates the AppStream metainfo file with appstreamcli. Every error or
# warning fails (infos do not, as the validator's own status says), with one
# exception: the project has no homepage,
# and AppStream 1.0 warns about the missing `url type="homepage"`; no valid
# element can say that there is none, so that one warning is allowed.
#   cmake -DAPPSTREAMCLI=... -DMETAINFO=... -P metainfo_validate.cmake
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net ${METAINFO}
    OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
message("${report}")
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" issues "${report}")
set(unexpected "")
foreach(issue IN LISTS issues)
    string(STRIP "${issue}" issue)
    if(NOT issue MATCHES "^W: [^ ]+: url-homepage-missing$")
        string(APPEND unexpected "\n  ${issue}")
    endif()
endforeach()
if(unexpected)
    message(FATAL_ERROR "appstreamcli reports:${unexpected}")
endif()
# Exit 0, or a failure that consists of the allowed warning alone; anything
# else (the file unreadable, the tool broken) fails.
if(NOT status EQUAL 0 AND NOT (issues AND report MATCHES "Validation failed: warnings: 1(,|\n|$)"))
    message(FATAL_ERROR "appstreamcli validate exited with ${status}")
endif()
