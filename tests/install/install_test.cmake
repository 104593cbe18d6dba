# Installs the build tree into a fresh prefix and checks that the programs, their manual pages, the
# README, the user guide and its images, and the licence of each package land where a Debian tool
# keeps them.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DMAN_PAGES="tessaron;..."
#         -DPROGRAMS="tessaron;tessaron-cli" -P install_test.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...) in a script run with -P
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected share/doc/tessaron/README.md share/doc/tessaron/USER_GUIDE.md
             share/doc/tessaron/ARCHITECTURE.md share/doc/tessaron/DEVIATIONS.md
             share/doc/tessaron/sim/README.md share/doc/tessaron-cli/copyright)
foreach(program IN LISTS PROGRAMS)
  list(APPEND expected bin/${program})
endforeach()
if("tessaron" IN_LIST PROGRAMS)
  list(APPEND expected share/doc/tessaron/copyright)
endif()
foreach(page IN LISTS MAN_PAGES)
  list(APPEND expected share/man/man1/${page}.1.gz)
endforeach()
file(GLOB images RELATIVE ${SOURCE_DIR}/docs ${SOURCE_DIR}/docs/images/*)
list(TRANSFORM images PREPEND share/doc/tessaron/)
list(APPEND expected ${images})

set(missing "")
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()

# Each page is a gzipped manual page of its own program.
foreach(page IN LISTS MAN_PAGES)
  execute_process(COMMAND gzip -dc ${PREFIX}/share/man/man1/${page}.1.gz OUTPUT_VARIABLE text
                  RESULT_VARIABLE result)
  string(TOUPPER "${page}" title)
  if(NOT result EQUAL 0 OR NOT text MATCHES "\n\\.TH \"?${title}\"? \"?1\"? ")
    message(FATAL_ERROR "${page}.1.gz is not the manual page of ${page}")
  endif()
endforeach()
# The command-line front end's page tells its exit classes, environment and files.
if("tessaron-cli" IN_LIST MAN_PAGES)
  execute_process(COMMAND gzip -dc ${PREFIX}/share/man/man1/tessaron-cli.1.gz OUTPUT_VARIABLE text)
  foreach(section "EXIT STATUS" "ENVIRONMENT" "FILES" "SEE ALSO")
    if(NOT text MATCHES "\n\\.SH \"?${section}\"?\n")
      message(FATAL_ERROR "tessaron-cli.1.gz has no ${section} section")
    endif()
  endforeach()
  if(NOT text MATCHES "TESSARON_COM1")
    message(FATAL_ERROR "tessaron-cli.1.gz does not name TESSARON_COM1")
  endif()
endif()
# The simulated node's and the file builder's pages tell their exit status too.
foreach(page tessaron-sim tessaron-mkfw)
  if(page IN_LIST MAN_PAGES)
    execute_process(COMMAND gzip -dc ${PREFIX}/share/man/man1/${page}.1.gz OUTPUT_VARIABLE text)
    if(NOT text MATCHES "\n\\.SH \"?EXIT STATUS\"?\n")
      message(FATAL_ERROR "${page}.1.gz has no EXIT STATUS section")
    endif()
  endif()
endforeach()
list(LENGTH expected count)
message(STATUS "install: ${count} files in place under ${PREFIX}")
