# Fails with `what` followed by every offending line when a header or source file under one of
# `folders` has a line that matches `pattern` (a CMake regular expression). Read by the checks of
# the layout.
function(forbid_lines what pattern)
    set(sources "")
    foreach(folder IN LISTS ARGN)
        file(GLOB_RECURSE found_here ${folder}/*.h ${folder}/*.cpp)
        if(NOT found_here)
            message(FATAL_ERROR "no sources under ${folder}: the check reads nothing")
        endif()
        list(APPEND sources ${found_here})
    endforeach()
    set(found "")
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "${pattern}")
        if(lines)
            list(APPEND found "${source}: ${lines}")
        endif()
    endforeach()
    if(found)
        list(JOIN found "\n" listed)
        message(FATAL_ERROR "${what}:\n${listed}")
    endif()
endfunction()

# Fails with `what` followed by every offending line when a header or source file under one of
# `folders` has an include that matches `pattern` (the path as written between the quotes or
# angle brackets). Read by the include checks of the layout.
function(forbid_includes what pattern)
    forbid_lines("${what}" "^[ \t]*#[ \t]*include[ \t]*[<\"](${pattern})" ${ARGN})
endfunction()
