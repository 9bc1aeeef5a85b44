# What `cmake --install` lays out, and the Debian package CPack makes of it:
#
#   bin/             ondeck, ondeck-host, ondeck-post, ondeck-receiver
#   lib/ondeck/      libOndeckClients.so with its filter OndeckClients.plist, where
#                    ondeck-host's loader looks, and libplatform.so that all of them use
#   share/doc/ondeck/README.md   the wire format and the receiver's output
#
#   cmake --install build/rel --prefix /opt/ondeck
#   (cd build/rel && cpack -G DEB)      # ondeck_VERSION_ARCH.deb, installing under /usr
install(TARGETS ondeck ondeck-host ondeck-post ondeck-receiver RUNTIME DESTINATION bin)
install(TARGETS platform OndeckClients LIBRARY DESTINATION ${ONDECK_INSTALL_LIBDIR})
install(FILES ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/OndeckClients.plist
  DESTINATION ${ONDECK_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/ondeck)

set(CPACK_PACKAGE_NAME ondeck)
set(CPACK_PACKAGE_VENDOR "Quillstone")
set(CPACK_PACKAGE_CONTACT "Ondeck developers <ondeck@quillstone.se>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "upcoming-track library for music apps, with simulated apps and a receiver")
set(CPACK_PACKAGE_DESCRIPTION "OndeckClients watches a music app's play queue and sends \
the upcoming track to a receiver. The package holds the library, simulated apps to run it in \
(ondeck-host), the reference receiver with its web view and MPRIS players (ondeck-receiver), \
ondeck-post and the ondeck demo.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The shared libraries it links come from dpkg-shlibdeps; the demo and the
# tools' tests start a dbus-daemon of their own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "dbus-daemon")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "playerctl")
include(CPack)
