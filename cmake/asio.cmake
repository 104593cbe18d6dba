# Asio, standalone and header-only (Debian libasio-dev), as the target `asio` in both builds: the
# platform layer links it, and everything above gets it through the platform layer.
add_library(asio INTERFACE)
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  tessaron_header_links(asio asio.hpp asio)
  target_include_directories(asio SYSTEM INTERFACE ${tessaron_third_party}/asio)
else()
  find_path(TESSARON_ASIO_INCLUDE_DIR asio.hpp REQUIRED DOC "Standalone Asio (libasio-dev)")
  target_include_directories(asio SYSTEM INTERFACE ${TESSARON_ASIO_INCLUDE_DIR})
endif()
if(WIN32)
  # Windows 10 and later; sockets come from Winsock.
  target_compile_definitions(asio INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN)
  target_link_libraries(asio INTERFACE ws2_32 mswsock)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(asio INTERFACE Threads::Threads)
endif()
