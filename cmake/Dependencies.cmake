# libjpeg-turbo and GoogleTest: Debian's packages natively, the cross-built copies
# from scripts/setup (BRISOLAN_WIN_DEPS) for Windows. The ASan+UBSan build takes the
# libjpeg-turbo that scripts/setup builds with the sanitizers (BRISOLAN_JPEG_ROOT), so
# that they and the fuzzers see into the decoder. Google Benchmark: native only.
set(BRISOLAN_JPEG_ROOT "" CACHE PATH "A libjpeg-turbo install to link instead of the system's")
if(BRISOLAN_JPEG_ROOT)
  if(NOT EXISTS ${BRISOLAN_JPEG_ROOT}/include/jpeglib.h OR
     NOT EXISTS ${BRISOLAN_JPEG_ROOT}/lib/libjpeg.a)
    message(FATAL_ERROR "no libjpeg-turbo under BRISOLAN_JPEG_ROOT=${BRISOLAN_JPEG_ROOT}")
  endif()
  set(JPEG_INCLUDE_DIR ${BRISOLAN_JPEG_ROOT}/include CACHE PATH "" FORCE)
  foreach(var JPEG_LIBRARY JPEG_LIBRARY_RELEASE)
    set(${var} ${BRISOLAN_JPEG_ROOT}/lib/libjpeg.a CACHE FILEPATH "" FORCE)
  endforeach()
endif()
find_package(JPEG REQUIRED)
find_package(GTest REQUIRED)
if(NOT WIN32 AND BRISOLAN_BENCH AND NOT BRISOLAN_SANITIZE)
  find_package(benchmark REQUIRED)
endif()
