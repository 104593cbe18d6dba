# Makes the build tree's Debian packages with cpack and checks what Debian asks of them and what
# the README promises: each package's licence and notices in /usr/share/doc/<package>/copyright,
# the GUI package depending on tessaron-cli of its own version. (Without the libraries' Depends,
# which dpkg-shlibdeps takes half a minute to find in a sanitizer build, and without compression.)
#   cmake -DBUILD_DIR=... -DOUT=... -DCPACK=... -DDPKG_DEB=... -DVERSION=... -DGUI=ON|OFF
#         -P debian_packages_test.cmake
file(REMOVE_RECURSE ${OUT})
set(failures "")
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUT} -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF
                        -D CPACK_DEBIAN_COMPRESSION_TYPE=none
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  list(APPEND failures "cpack failed: ${output}")
endif()

# check_package(NAME): the package NAME was made, with its copyright file that holds the licence
# and the notices; its Depends in depends_of_<NAME>.
function(check_package name)
  file(GLOB deb ${OUT}/${name}_${VERSION}*.deb)
  if(NOT deb)
    set(failures ${failures} "no package ${name}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${DPKG_DEB} -f ${deb} Depends OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(depends_of_${name} "${depends}" PARENT_SCOPE)
  execute_process(COMMAND ${DPKG_DEB} -x ${deb} ${OUT}/${name})
  set(copyright ${OUT}/${name}/usr/share/doc/${name}/copyright)
  if(NOT EXISTS ${copyright})
    set(failures ${failures} "${name} has no /usr/share/doc/${name}/copyright" PARENT_SCOPE)
    return()
  endif()
  file(READ ${copyright} text)
  foreach(expected "Copyright (c) 2026 The Tessaron developers" "Boost Software License" "CLI11"
                   "nlohmann-json" "Qt 6")
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
      set(failures ${failures} "${name}'s copyright lacks \"${expected}\"" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

if(result EQUAL 0)
  check_package(tessaron-cli)
  if(GUI)
    check_package(tessaron)
    string(FIND "${depends_of_tessaron}" "tessaron-cli (= ${VERSION})" at)
    if(at EQUAL -1)
      list(APPEND failures "tessaron does not depend on tessaron-cli (= ${VERSION}): ${depends_of_tessaron}")
    endif()
  endif()
endif()

file(REMOVE_RECURSE ${OUT})
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "Debian packages: copyright files and Depends as they should be")
