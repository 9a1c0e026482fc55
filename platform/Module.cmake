# Outside libraries of the platform layer: FreeType for text, libpng for
# screenshots, zlib for compressed pages of printed PDF files, Xlib (with XTest for synthetic input in tests) for the X11 backend.
# The backend loads Xlib itself when it opens; the program links it only as needed (app/CMakeLists.txt), so
# a headless program does not map it.
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(qb_platform PUBLIC Freetype::Freetype PNG::PNG ${X11_LIBRARIES} ${X11_XTest_LIB} Threads::Threads ZLIB::ZLIB)
target_include_directories(qb_platform PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(qb_platform PRIVATE QB_FONT_DIR="/usr/share/fonts/truetype/dejavu")
# Every window's surface is filled and drawn through the raster's loops at
# each program start; at the sanitizer tree's -O1 they are not vectorised and
# took a fifth of a start, which every program-level test pays several times.
if(QB_SANITIZE)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Surface.cpp PROPERTIES COMPILE_OPTIONS -O2)
endif()
