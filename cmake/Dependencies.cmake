# Every library the project builds on, found once for all targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Network Concurrent Widgets Test DBus)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(ZXing REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
    xcb xcb-shm xcb-xtest xcb-randr xcb-keysyms xcb-xinput xcb-composite xcb-xfixes xcb-shape xcb-xkb
    xcb-icccm xcb-ewmh xcb-image xcb-util)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
    libavformat libavcodec libavfilter libswscale libswresample libavutil)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)

find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
add_library(vantorell_gif INTERFACE)
target_link_libraries(vantorell_gif INTERFACE ${GIF_LIBRARY})
target_include_directories(vantorell_gif SYSTEM INTERFACE ${GIF_INCLUDE_DIR})
