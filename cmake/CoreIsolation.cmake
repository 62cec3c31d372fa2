# The core library must stay free of widgets and of the window system: fail the configure step
# when one of its direct or interface links names either.
foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(core_links VantorellCore ${property})
    if(core_links)
        foreach(lib IN LISTS core_links)
            if(lib MATCHES "Widgets|xcb|XCB|X11|vantorell_platform|VantorellPlatform")
                message(FATAL_ERROR "VantorellCore must not link ${lib}")
            endif()
        endforeach()
    endif()
endforeach()
