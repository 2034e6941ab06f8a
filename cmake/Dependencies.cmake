# Third-party libraries. Every package here is installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(GRAPHICSMAGICK REQUIRED IMPORTED_TARGET GraphicsMagick)
find_package(CLI11 CONFIG REQUIRED)

set(QUILL_RASTER_LIBS PNG::PNG JPEG::JPEG GIF::GIF TIFF::TIFF ZLIB::ZLIB PkgConfig::GRAPHICSMAGICK
    Threads::Threads)

if(QUILL_TESTS OR QUILL_BENCH)
  find_package(GTest REQUIRED)
endif()
