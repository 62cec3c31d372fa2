# Writes the CTest file of one test executable: one test per GoogleTest suite, except the
# end-to-end suites, whose tests each start the application and get a process of their own.
# Called after the link with BINARY, OUTPUT, LABEL and TIMEOUT.
execute_process(COMMAND ${BINARY} --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "Listing the tests of ${BINARY} failed (${result}):\n${errors}")
endif()

set(content "")
macro(add_ctest name filter)
    string(APPEND content
        "add_test([=[${name}]=] [=[${BINARY}]=] [=[--gtest_filter=${filter}]=])\n"
        "set_tests_properties([=[${name}]=] PROPERTIES LABELS [=[${LABEL}]=] TIMEOUT ${TIMEOUT})\n")
endmacro()

set(suite "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    # Suites start at the line's beginning and end in a dot; their tests are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite ${CMAKE_MATCH_1})
        if(NOT suite MATCHES "EndToEndTest$")
            add_ctest(${suite} "${suite}.*")
        endif()
    elseif(suite MATCHES "EndToEndTest$" AND line MATCHES "^  ([^ ]+)")
        add_ctest(${suite}.${CMAKE_MATCH_1} "${suite}.${CMAKE_MATCH_1}")
    endif()
endforeach()
file(WRITE ${OUTPUT}.new "${content}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
