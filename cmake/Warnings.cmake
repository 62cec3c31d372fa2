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
