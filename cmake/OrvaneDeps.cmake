# Third-party libraries, all from Debian packages (see scripts/setup.sh).
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(tomlplusplus REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(libdeflate REQUIRED IMPORTED_TARGET libdeflate)

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(orvane_asio INTERFACE)
target_include_directories(orvane_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
# Asio 1.22 does not detect clang's standard coroutines by itself.
# Its aligned allocation is on only where a libstdc++ header came before Asio's
# config, so one file's coroutine frames were freed by another file's free()
# after operator new: one allocator for every file.
target_compile_definitions(orvane_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
  ASIO_DISABLE_STD_ALIGNED_ALLOC $<$<CXX_COMPILER_ID:Clang>:ASIO_HAS_CO_AWAIT=1>)
target_link_libraries(orvane_asio INTERFACE Threads::Threads)

if(ORVANE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVANE_BENCH AND NOT ORVANE_FUZZ AND NOT ORVANE_SANITIZE AND NOT ORVANE_TSAN)
  find_package(benchmark REQUIRED)
endif()
