# The Windows build (the `windows` preset, cmake/mingw-w64-x86_64.cmake): the header-only
# libraries under the names the Linux build's find_package() gives, GoogleTest built from Debian's
# sources with the same compiler, and Wine to run the tests.

# Every program of the Windows build (tessaron_program() in the top-level CMakeLists.txt) runs with
# UTF-8 as its code page: arguments and file names in any script arrive as the UTF-8 the program
# works in, and the C library's narrow file functions take them so.
enable_language(RC)
add_library(tessaron_utf8_manifest OBJECT ${PROJECT_SOURCE_DIR}/packaging/windows/utf8.rc)
# Programs with windows (tessaron_program(... GUI)): UTF-8 as well, the common controls 6 (visual
# styles, the controls the Win32 backend uses) and per-monitor DPI awareness.
add_library(tessaron_gui_manifest OBJECT ${PROJECT_SOURCE_DIR}/packaging/windows/gui.rc)

if(NOT CMAKE_CROSSCOMPILING)
  # Built on Windows itself (MSYS2, the windows-qt preset): the libraries are found as on Linux.
  return()
endif()

# GCC 12 warns of overlapping copies inside std::string's assignment at -O2 where none can happen
# (GCC bug 105329); the Linux tree, built without optimisation, never sees it.
add_compile_options(-Wno-restrict)

# MinGW's compiler must not search /usr/include (glibc's headers would break it), so each
# header-only library gets a folder holding nothing but links to its own headers.
set(tessaron_third_party ${CMAKE_BINARY_DIR}/third-party)
function(tessaron_header_links name)
  set(folder ${tessaron_third_party}/${name})
  file(MAKE_DIRECTORY ${folder})
  foreach(entry ${ARGN})
    if(NOT EXISTS /usr/include/${entry})
      message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
    endif()
    file(CREATE_LINK /usr/include/${entry} ${folder}/${entry} SYMBOLIC)
  endforeach()
endfunction()
tessaron_header_links(cli11 CLI)
tessaron_header_links(nlohmann_json nlohmann)

# find_package(CLI11 ...) and find_package(nlohmann_json 3 ...) in the project find these first.
include(CMakePackageConfigHelpers)
function(tessaron_redirect_package package target folder version)
  string(TOLOWER ${package} lower)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${folder})\n"
       "endif()\n")
  write_basic_package_version_file(${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config-version.cmake
                                   VERSION ${version} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
endfunction()
function(tessaron_header_version header prefix out)
  file(STRINGS ${header} lines REGEX "#define ${prefix}(MAJOR|MINOR|PATCH) +[0-9]+")
  set(numbers)
  foreach(line ${lines})
    string(REGEX REPLACE ".*${prefix}[A-Z]+ +([0-9]+).*" "\\1" number "${line}")
    list(APPEND numbers ${number})
  endforeach()
  list(JOIN numbers . version)
  set(${out} ${version} PARENT_SCOPE)
endfunction()
tessaron_header_version(/usr/include/CLI/Version.hpp CLI11_VERSION_ cli11_version)
tessaron_header_version(/usr/include/nlohmann/detail/abi_macros.hpp NLOHMANN_JSON_VERSION_ json_version)
tessaron_redirect_package(CLI11 CLI11::CLI11 ${tessaron_third_party}/cli11 ${cli11_version})
tessaron_redirect_package(nlohmann_json nlohmann_json::nlohmann_json ${tessaron_third_party}/nlohmann_json
                          ${json_version})

if(TESSARON_TESTS)
  # GoogleTest from Debian's sources (package googletest): GTest::gtest, GTest::gtest_main and
  # GTest::gmock as find_package(GTest) gives them on Linux.
  set(tessaron_googletest /usr/src/googletest)
  if(NOT EXISTS ${tessaron_googletest}/CMakeLists.txt)
    message(FATAL_ERROR "${tessaron_googletest} is missing: run scripts/install-deps.sh")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${tessaron_googletest} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake "# Built from source: cmake/windows.cmake\n")

  # Tests run under Wine in a prefix of their own in the build tree, booted on first use.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wine)
endif()
