# Warning and sanitizer flags shared by every target of the project.
add_library(vantorell_build_flags INTERFACE)
target_compile_options(vantorell_build_flags INTERFACE -Wall -Wextra -Wpedantic)
if(VANTORELL_WERROR)
    target_compile_options(vantorell_build_flags INTERFACE -Werror)
endif()
if(VANTORELL_SANITIZE)
    target_compile_options(vantorell_build_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(vantorell_build_flags INTERFACE -fsanitize=address,undefined)
    # GCC's flow analysis sees false "maybe uninitialized" values in instrumented code.
    target_compile_options(vantorell_build_flags INTERFACE -Wno-maybe-uninitialized)
endif()

# A build made only to run the tests: -O1 with line tables keeps every sanitizer report readable
# and compiles far faster than -O2 with full debug information. The tests' own code, mostly set-up
# and assertions, is compiled without optimisation (a third less compile time); the code under
# test keeps -O1 so that recognition and stitching run at a useful speed under the sanitizers.
option(VANTORELL_QUICK_TEST_BUILD "Compile at -O1 with line tables only, for a test run" OFF)
if(VANTORELL_QUICK_TEST_BUILD)
    target_compile_options(vantorell_build_flags INTERFACE
        $<IF:$<BOOL:$<TARGET_PROPERTY:VANTORELL_TEST_CODE>>,-O0,-O1> -g1)
    # A position-independent program is relocated at every start, millions of entries for a test
    # program under the sanitizers; the tests start a program hundreds of times.
    target_link_options(vantorell_build_flags INTERFACE -no-pie)
endif()
