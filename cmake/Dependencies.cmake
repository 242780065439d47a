# libjpeg-turbo and GoogleTest: Debian's packages natively, the cross-built copies
# from scripts/setup (BRISOLAN_WIN_DEPS) for Windows. Google Benchmark: native only.
find_package(JPEG REQUIRED)
find_package(GTest REQUIRED)
if(NOT WIN32 AND BRISOLAN_BENCH AND NOT BRISOLAN_SANITIZE)
  find_package(benchmark REQUIRED)
endif()
