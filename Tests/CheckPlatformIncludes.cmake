# Fails when a source file of the core or the application includes an X11 or xcb header, directly
# or through one of the platform's X11 headers: only the platform code speaks to the X server.
file(GLOB_RECURSE sources ${SOURCES}/VantorellCore/*.h ${SOURCES}/VantorellCore/*.cpp
    ${SOURCES}/Vantorell/*.h ${SOURCES}/Vantorell/*.cpp)
if(NOT sources)
    message(FATAL_ERROR "no sources under ${SOURCES}: the check reads nothing")
endif()
set(found "")
foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](xcb/|X11/|Platform/X11/)")
    if(includes)
        list(APPEND found "${source}: ${includes}")
    endif()
endforeach()
if(found)
    list(JOIN found "\n" listed)
    message(FATAL_ERROR "X11 outside the platform code:\n${listed}")
endif()
