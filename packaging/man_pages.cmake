# Manual pages, gzipped as Debian ships them: the command-line programs' are made from their --help
# by help2man at build time (help2man-usage.sh puts a bare "usage:" block in the form help2man
# takes as the synopsis); the GUI has no --help, so its page is written by hand.
set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(man_programs tessaron tessaron-cli tessaron-sim tessaron-mkfw)
set(man_names_tessaron-cli "load firmware into the CPUs of a Quendrix control unit, without a window")
set(man_names_tessaron-sim "simulated Quendrix control-unit node on a pseudo-terminal or UDP gateway")
set(man_names_tessaron-mkfw "build and list Quendrix firmware image and container files")

find_program(HELP2MAN help2man)
find_program(GZIP gzip REQUIRED)
if(NOT HELP2MAN)
  message(STATUS "help2man not found: only the manual page of tessaron is built")
endif()

set(guide "USER_GUIDE.md in ${CMAKE_INSTALL_DOCDIR} of the installation (/usr/${CMAKE_INSTALL_DOCDIR} from the\nDebian package)")
configure_file(tessaron.1.in ${man_dir}/tessaron.1 @ONLY)
set(man_pages ${man_dir}/tessaron.1.gz)
set(cli_man_pages "")
add_custom_command(
  OUTPUT ${man_dir}/tessaron.1.gz
  COMMAND ${GZIP} -9nkf tessaron.1
  DEPENDS ${man_dir}/tessaron.1
  WORKING_DIRECTORY ${man_dir}
  COMMENT "Compressing the manual page of tessaron")

foreach(program IN LISTS man_programs)
  if(program STREQUAL "tessaron" OR NOT HELP2MAN OR NOT TARGET ${program})
    continue()
  endif()
  # The other three programs under SEE ALSO.
  set(see_also ${man_programs})
  list(REMOVE_ITEM see_also ${program})
  list(TRANSFORM see_also PREPEND ".BR ")
  list(TRANSFORM see_also APPEND " (1)")
  list(JOIN see_also ",\n" see_also)
  # A program's own sections (EXIT STATUS, ENVIRONMENT, FILES), where it has a file of them.
  set(sections "")
  set(sections_file ${CMAKE_CURRENT_SOURCE_DIR}/${program}.h2m)
  if(EXISTS ${sections_file})
    file(READ ${sections_file} sections)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sections_file})
  endif()
  file(CONFIGURE OUTPUT ${man_dir}/${program}.h2m @ONLY
       CONTENT "${sections}[SEE ALSO]\n${see_also}\n.PP\nThe user guide: ${guide}\n")
  add_custom_command(
    OUTPUT ${man_dir}/${program}.1 ${man_dir}/${program}.1.gz
    # help2man runs its program argument through the shell: the filter and the program in one.
    COMMAND ${HELP2MAN} --no-info "--name=${man_names_${program}}"
            "--version-string=${program} ${PROJECT_VERSION}" --include=${program}.h2m
            --output=${program}.1
            "${CMAKE_CURRENT_SOURCE_DIR}/help2man-usage.sh $<TARGET_FILE:${program}>"
    COMMAND ${GZIP} -9nkf ${program}.1
    DEPENDS ${program} ${man_dir}/${program}.h2m help2man-usage.sh
    WORKING_DIRECTORY ${man_dir}
    COMMENT "Making the manual page of ${program} from its --help")
  list(APPEND man_pages ${man_dir}/${program}.1.gz)
  list(APPEND cli_man_pages ${man_dir}/${program}.1.gz)
endforeach()

add_custom_target(man_pages ALL DEPENDS ${man_pages})
if(cli_man_pages)
  install(FILES ${cli_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
endif()
if(TESSARON_GUI)
  install(FILES ${man_dir}/tessaron.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
endif()
