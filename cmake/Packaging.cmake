# What `cmake --install` lays out, and the Debian package CPack makes of it:
#
#   bin/             ondeck, ondeck-host, ondeck-post, ondeck-receiver
#   lib/ondeck/      libOndeckClients.so with its filter OndeckClients.plist, where
#                    ondeck-host's loader looks, and libplatform.so that all of them use
#   share/doc/ondeck/README.md   the wire format and the receiver's output
#   share/doc/ondeck/copyright, changelog.gz   what Debian asks of every package
#   share/man/man1/  a page per tool, made by help2man from its --help
#   share/lintian/overrides/ondeck   what lintian is told of the package
#
#   cmake --install build/rel --prefix /opt/ondeck
#   (cd build/rel && cpack -G DEB)      # ondeck_VERSION_ARCH.deb, installing under /usr
install(TARGETS ondeck ondeck-host ondeck-post ondeck-receiver RUNTIME DESTINATION bin)
install(TARGETS platform OndeckClients LIBRARY DESTINATION ${ONDECK_INSTALL_LIBDIR})
install(FILES ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/OndeckClients.plist
  DESTINATION ${ONDECK_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
  DESTINATION share/doc/ondeck)

# Compressed as Debian wants: at most, and without a time stamp, so that
# the same sources make the same files.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
  ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog}
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(ondeck_changelog ALL DEPENDS ${_changelog})
install(FILES ${_changelog} DESTINATION share/doc/ondeck)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION share/lintian/overrides RENAME ondeck)

# The manual pages, from each tool's --help and --version. Sanitizer builds
# make none: they are tested, not installed.
find_program(ONDECK_HELP2MAN help2man)
if(ONDECK_HELP2MAN AND NOT ONDECK_SANITIZE)
  set(_pages "")
  foreach(_entry
      "ondeck|run the Ondeck demo: simulated music apps, the library and a receiver"
      "ondeck-host|run a simulated music app with the Ondeck library injected"
      "ondeck-post|post Ondeck control notifications and send messages as an app would"
      "ondeck-receiver|receive the upcoming tracks that music apps send")
    string(REPLACE "|" ";" _entry "${_entry}")
    list(GET _entry 0 _tool)
    list(GET _entry 1 _what)
    set(_page ${CMAKE_BINARY_DIR}/man/${_tool}.1.gz)
    add_custom_command(OUTPUT ${_page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${ONDECK_HELP2MAN} --no-info --no-discard-stderr --section=1
              --name=${_what} --output=${CMAKE_BINARY_DIR}/man/${_tool}.1 $<TARGET_FILE:${_tool}>
      COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${_tool}.1
      DEPENDS ${_tool}
      COMMENT "Making the manual page of ${_tool}"
      VERBATIM)
    list(APPEND _pages ${_page})
  endforeach()
  add_custom_target(ondeck_man_pages ALL DEPENDS ${_pages})
  install(FILES ${_pages} DESTINATION share/man/man1)
elseif(NOT ONDECK_HELP2MAN)
  message(STATUS "no help2man: the tools' manual pages are not made")
endif()

set(CPACK_PACKAGE_NAME ondeck)
set(CPACK_PACKAGE_VENDOR "Quillstone")
set(CPACK_PACKAGE_CONTACT "Ondeck developers <ondeck@quillstone.se>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "upcoming-track library for music apps, with simulated apps and a receiver")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION "OndeckClients watches a music app's play queue and sends
the upcoming track (title, subtitle, artwork) to a receiver, which can ask the
app to skip that track or to send it again. The package holds the library, the
simulated apps to run it in (ondeck-host), the reference receiver with its web
view and MPRIS players (ondeck-receiver), ondeck-post, which speaks either side
of the protocol, and the ondeck demo, which runs it all end to end.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Debian ships binaries without their debugging symbols.
set(CPACK_STRIP_FILES ON)
# Modes as Debian's tools make them (0644 files, 0755 folders and programs).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Maintainer scripts of our own, so that CPack writes none calling ldconfig
# for the private library folder; lintian is told that they are empty on
# purpose.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
# The shared libraries it links come from dpkg-shlibdeps; the demo and the
# tools' tests start a dbus-daemon of their own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus-daemon")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "playerctl")
include(CPack)
