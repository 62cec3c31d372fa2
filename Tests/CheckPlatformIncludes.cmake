# Fails when a source file of the core or the application includes an X11 or xcb header, directly
# or through one of the platform's X11 headers: only the platform code speaks to the X server.
include(${CMAKE_CURRENT_LIST_DIR}/IncludeCheck.cmake)
forbid_includes("X11 outside the platform code" "xcb/|X11/|Platform/X11/"
    ${SOURCES}/VantorellCore ${SOURCES}/Vantorell)
