# Registers one CTest test per GoogleTest suite of a test executable; the tests of an end-to-end
# suite, each of which starts the application, are registered one by one.
#
# A test executable starts in one to two seconds under the sanitizers (the loader's relocations and
# the sanitizers' own set-up), far longer than most of its tests run. One process per suite instead
# of one per test keeps CTest's parallelism and a failure's name close to the test, at a quarter of
# the start-ups. The suites are listed after each link, as GoogleTest's own discovery does.

set(VANTORELL_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)

# vantorell_add_test_suites(<target> LABEL <label> TIMEOUT <seconds>)
function(vantorell_add_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;TIMEOUT" "")
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${target}> -DOUTPUT=${list_file}
                -DLABEL=${arg_LABEL} -DTIMEOUT=${arg_TIMEOUT} -P ${VANTORELL_TEST_SUITES_SCRIPT}
        BYPRODUCTS ${list_file}
        VERBATIM)
    # CTest reads the list when it starts; a build that has not run yet leaves a test that says so.
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
    file(WRITE ${include_file}
        "if(EXISTS \"${list_file}\")\n"
        "    include(\"${list_file}\")\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
