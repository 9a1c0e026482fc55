# Outside libraries of the platform layer: FreeType for text, libpng for
# screenshots, zlib for compressed pages of printed PDF files, Xlib (with XTest for synthetic input in tests) for the X11 backend.
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(qb_platform PUBLIC Freetype::Freetype PNG::PNG ${X11_LIBRARIES} ${X11_XTest_LIB} Threads::Threads ZLIB::ZLIB)
target_include_directories(qb_platform PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(qb_platform PRIVATE QB_FONT_DIR="/usr/share/fonts/truetype/dejavu")
