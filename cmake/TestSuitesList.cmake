# Writes the CTest file of one test executable: one test per GoogleTest suite, except the
# end-to-end suites, whose tests each start the application and get a process of their own.
# Called after the link with BINARY, OUTPUT, LABEL and TIMEOUT.
execute_process(COMMAND ${BINARY} --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "Listing the tests of ${BINARY} failed (${result}):\n${errors}")
endif()
# The locks the suites declare (VANTORELL_SUITE_LOCK), one "<suite> <lock>" a line.
execute_process(COMMAND ${BINARY} --vantorell_list_locks
    OUTPUT_VARIABLE lock_listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT})
    message(FATAL_ERROR "Listing the locks of ${BINARY} failed (${result}):\n${errors}")
endif()
string(REPLACE "\n" ";" lock_lines "${lock_listing}")

# The locks of `suite`, named as GoogleTest lists it (an instantiation's prefix before a slash).
function(suite_locks suite out)
    string(REGEX REPLACE "^.*/" "" bare "${suite}")
    set(locks "")
    foreach(line IN LISTS lock_lines)
        if(line MATCHES "^([^ ]+) ([^ ]+)$" AND CMAKE_MATCH_1 STREQUAL bare)
            list(APPEND locks ${CMAKE_MATCH_2})
        endif()
    endforeach()
    set(${out} "${locks}" PARENT_SCOPE)
endfunction()

set(content "")
macro(add_ctest name filter)
    suite_locks(${suite} locks)
    string(APPEND content
        "add_test([=[${name}]=] [=[${BINARY}]=] [=[--gtest_filter=${filter}]=])\n"
        "set_tests_properties([=[${name}]=] PROPERTIES LABELS [=[${LABEL}]=] TIMEOUT ${TIMEOUT})\n")
    list(FIND locks "machine" machine_lock)
    if(machine_lock GREATER -1)
        # The whole machine: no other test beside it.
        string(APPEND content "set_tests_properties([=[${name}]=] PROPERTIES RUN_SERIAL TRUE)\n")
    elseif(locks)
        string(APPEND content "set_tests_properties([=[${name}]=] PROPERTIES RESOURCE_LOCK [=[${locks}]=])\n")
    endif()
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
