# Fails when the interface reaches a platform service through its process-wide instance (a
# `::shared()` of a type under Sources/Platform): the windows are handed the platform services
# they use where the application is assembled, so that each can be given another in a test.
include(${CMAKE_CURRENT_LIST_DIR}/IncludeCheck.cmake)
file(GLOB_RECURSE platform_headers ${SOURCES}/Platform/*.h)
set(services "")
foreach(header IN LISTS platform_headers)
    file(STRINGS ${header} declared REGEX "static[^;]*[ &*]shared[ \t]*\\(")
    if(declared)
        # One main type per header, named as the file.
        get_filename_component(service ${header} NAME_WE)
        list(APPEND services ${service})
    endif()
endforeach()
if(NOT services)
    message(FATAL_ERROR "no platform service with a shared instance found: the check reads nothing")
endif()
list(JOIN services "|" names)
forbid_lines("The interface reaches a platform service through its shared instance"
    "(platform::[A-Za-z0-9_]+|(^|[^A-Za-z0-9_:])(${names}))[ \t]*::[ \t]*shared[ \t]*\\("
    ${SOURCES}/Vantorell/UI)
