# The Debian package (cmake --build --preset release --target package):
# what it installs, the files Debian's checker asks of it, and how CPack
# makes it, the same to the byte each time. Included by CMakeLists.txt
# before CPack.
install(TARGETS zurora zurora-cmd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zurora-spool RUNTIME DESTINATION ${ZURORA_HELPERS_DIR})
# A stripped program loses its compilers' notes too, as Debian's own do.
find_program(ZURORA_OBJCOPY NAMES objcopy REQUIRED)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${CMAKE_INSTALL_BINDIR}/zurora ${CMAKE_INSTALL_BINDIR}/zurora-cmd ${ZURORA_HELPERS_DIR}/zurora-spool)
      execute_process(COMMAND ${ZURORA_OBJCOPY} --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The manual pages go in compressed, as man finds every other one, and
# name the version the program shows; so does the changelog, Debian's
# own, whose newest entry is this version. gzip -n leaves out the time,
# so that the package builds the same twice.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/zurora.1 doc/zurora-cmd.1 doc/changelog LICENSE)
foreach(page zurora zurora-cmd)
  file(STRINGS doc/${page}.1 man_title REGEX "^\\.TH ")
  if(NOT man_title MATCHES "\"zurora ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "doc/${page}.1 names another version than ${PROJECT_VERSION}: ${man_title}")
  endif()
  add_custom_command(OUTPUT ${page}.1.gz
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/doc/${page}.1 > ${page}.1.gz
    DEPENDS doc/${page}.1)
  list(APPEND manual_pages ${PROJECT_BINARY_DIR}/${page}.1.gz)
endforeach()
file(STRINGS doc/changelog newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^zurora \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog's newest entry is not version ${PROJECT_VERSION}: ${newest_entry}")
endif()
# Its date is the package's: every file in it carries that time, as
# Debian's own builds do, so that the package builds the same twice.
file(STRINGS doc/changelog signature REGEX "^ -- .*  ")
list(GET signature 0 signature)
string(REGEX REPLACE "^ -- .*  " "" changelog_date "${signature}")
execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE changelog_time
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(CONFIGURE OUTPUT package-time.cmake CONTENT [=[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
set(ENV{SOURCE_DATE_EPOCH} ${changelog_time})
endif()
]=])
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package-time.cmake)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/doc/changelog > changelog.gz
  DEPENDS doc/changelog)
add_custom_target(manual ALL DEPENDS ${manual_pages} changelog.gz)
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The copyright file, in Debian's machine-readable form, carries the
# terms of LICENSE under their Debian name.
file(READ LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(Permission is hereby granted.*)$")
  message(FATAL_ERROR "LICENSE is not the MIT licence with one copyright line")
endif()
set(holders "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(CONFIGURE OUTPUT copyright CONTENT [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: zurora

Files: *
Copyright: ${holders}
License: Expat
 ${terms}
]=])
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What Debian's checker says of the package and is accepted, each with
# its reason.
install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME zurora)

# How CPack makes it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "zurora developers <dev@zurora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "log menu for the sysop of a dial-up bulletin board")
set(CPACK_PACKAGE_DESCRIPTION [=[
From one boxed 80x25 menu, with a ticking clock and the date, the sysop
of a bulletin board views the board's logs page by page (purged users,
new users' replies, the heysysop log, the callers log, and the mailer log
named in zurora.cfg), erases one only after two questions, and prints the
four fixed logs on a printer device or a CUPS queue. Start it in the
board's working directory, in a terminal, over SSH, or in a CP437 BBS
client (ZURORA_CHARSET=cp437).]=])
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
