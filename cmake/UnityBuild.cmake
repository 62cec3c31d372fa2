# Batches: a target's files compiled eight at a time, so the Qt, standard and GoogleTest headers and
# the templates they bring are parsed and instantiated once per batch rather than once per file.
# Meant for a build made to run the tests, where most of the time goes to compiling.
option(VANTORELL_UNITY_BUILD "Compile the libraries and test programs in batches of files" OFF)

# vantorell_unity_build(<target> [ALONE <file>...]): files named ALONE are compiled on their own.
function(vantorell_unity_build target)
    if(NOT VANTORELL_UNITY_BUILD)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ALONE")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(arg_ALONE)
        set_source_files_properties(${arg_ALONE} TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()
