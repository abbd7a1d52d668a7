# Every dependency is a Debian package installed by scripts/setup.sh.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
if(PC_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(PC_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
find_package(ZXing REQUIRED)
find_package(CURL REQUIRED)
find_package(Boost 1.74 REQUIRED)

# Drawing and text: cairo for Core Graphics, Pango (HarfBuzz, FreeType,
# fontconfig) for measuring and drawing text.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo pangoft2 fontconfig)

# Image codecs.
pkg_check_modules(IMAGECODECS REQUIRED IMPORTED_TARGET libpng libjpeg libwebp libwebpdemux)
find_library(GIF_LIBRARY gif REQUIRED)

# Audio: MP3 decoding (mpg123), AMR-NB decoding and encoding (opencore-amr)
# and MP3 encoding of voice recordings (LAME, which also makes the tests'
# MP3 fixtures); libsndfile reads back, for the tests, the WAV and CAF files
# the audio code writes.
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(AMRNB REQUIRED IMPORTED_TARGET opencore-amrnb)
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
if(PC_BUILD_TESTS)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
endif()
# Video: probing, frames, thumbnails and the 640x480 export on FFmpeg.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libswresample libavutil)

# The app's window on the desktop.
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Web pages: WPE WebKit, its frames read from the fdo backend's shm buffers
# (wayland-server), so it runs with no display server and no GPU.
pkg_check_modules(WPEWEBKIT REQUIRED IMPORTED_TARGET wpe-webkit-1.1 wpebackend-fdo-1.0 wayland-server)
