# Fails when a file of the application's services includes a window, panel or flow: the flows and
# the interface drive the services, never the other way round.
include(${CMAKE_CURRENT_LIST_DIR}/IncludeCheck.cmake)
forbid_includes("The services reach up into the interface or the flows" "Vantorell/(UI|Flows)/"
    ${SOURCES}/Vantorell/Services)
