# The Debian packages, one per install component. Their dependencies on system libraries come
# from the binaries (dpkg-shlibdeps); those between our own packages from the components below.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cockpit spectrel_lib spectrel_dev spectrel_tools qxcouch_lib qxcouch_dev
  qxcouch_tools)
set(CPACK_PACKAGE_NAME qxcockpit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QXCockpit developers")
set(CPACK_PACKAGE_CONTACT "QXCockpit developers <maintainers@users.noreply.c-seed-4951fe67.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps looks for our own libraries in the build folder; the dependencies on their
# packages come from the components.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/colorimetry
  ${PROJECT_BINARY_DIR}/couchmaint)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# qx_debian_package(component name section [DEPENDS components] SUMMARY text DESCRIPTION text)
# DESCRIPTION: lines of at most 80 characters; an empty line separates paragraphs.
function(qx_debian_package component name section)
  cmake_parse_arguments(P "" "SUMMARY;DESCRIPTION" "DEPENDS" ${ARGN})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DEPENDS ${P_DEPENDS} PARENT_SCOPE)
  set(CPACK_COMPONENT_${upper}_DESCRIPTION "${P_SUMMARY}\n${P_DESCRIPTION}" PARENT_SCOPE)
  # Debian's copyright file and changelog in every package.
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
endfunction()

# The changelog, compressed as Debian wants it; its version is the project's.
configure_file(changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -n -9 -c ${CMAKE_CURRENT_BINARY_DIR}/changelog
    > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(qx_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

set(about_spectrel "\
Spectrel computes colour differences (CIEDE2000, CIE94, CMC, CIE76), colour
space and spectral conversions, densities, tone value increase and best ink
matches, with a C interface that takes and returns JSON text.
")
set(about_qxcouch "\
QXCouch prepares and migrates the CouchDB databases of a press-side
colour-control installation: revision limits, press connections, single-node
setup, database files of older servers, documents from files and spot colours.
")

qx_debian_package(cockpit qxcockpit graphics DEPENDS spectrel_lib
  SUMMARY "press-side colour-control workstation"
  DESCRIPTION "\
QXCockpit sits docked at the edge of the press operator's screen. It watches
the folders where colour measuring instruments drop their scan files, turns
every scan into a measurement document in CouchDB, exchanges commands with the
press-side programs and shows it all in its page: as a desktop bar, or headless
as a user service serving the page to a browser on this machine.")
# The report's PDF module sets its texts in DejaVu Sans (found through fontconfig); the
# libraries it and the programs load come from dpkg-shlibdeps.
set(CPACK_DEBIAN_COCKPIT_PACKAGE_DEPENDS "fonts-dejavu-core")
qx_debian_package(spectrel_lib libspectrel${SPECTREL_SOVERSION} libs
  SUMMARY "colorimetry library for press colour control"
  DESCRIPTION "${about_spectrel}\nThis package holds the shared library.")
qx_debian_package(spectrel_dev libspectrel-dev libdevel DEPENDS spectrel_lib
  SUMMARY "colorimetry library for press colour control - development files"
  DESCRIPTION "${about_spectrel}
This package holds the header, the pkg-config file and the CMake package.")
qx_debian_package(spectrel_tools spectrel-tools utils DEPENDS spectrel_lib
  SUMMARY "colorimetry library for press colour control - command-line tool"
  DESCRIPTION "${about_spectrel}
This package holds spectrel, which calls one function of the library and
prints its result.")
qx_debian_package(qxcouch_lib libqxcouch${QXCOUCH_SOVERSION} libs
  SUMMARY "CouchDB maintenance library for press colour control"
  DESCRIPTION "${about_qxcouch}\nThis package holds the shared library.")
qx_debian_package(qxcouch_dev libqxcouch-dev libdevel DEPENDS qxcouch_lib
  SUMMARY "CouchDB maintenance library for press colour control - development files"
  DESCRIPTION "${about_qxcouch}
This package holds the header, the pkg-config file and the CMake package.")
qx_debian_package(qxcouch_tools qxcouch-tools utils DEPENDS qxcouch_lib
  SUMMARY "CouchDB maintenance library for press colour control - command-line tool"
  DESCRIPTION "${about_qxcouch}
This package holds qxcouch, which calls one function of the library for
installer scripts.")

# The libraries' packages carry their shlibs file (for packages built against them) and the
# ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_SPECTREL_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/triggers)
set(CPACK_DEBIAN_QXCOUCH_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/triggers)

include(CPack)
