# The two Debian packages CPack builds from the release build; scripts/package-check
# says what each must hold. Their dependencies come from the programs' own libraries
# (dpkg-shlibdeps), so quillon depends on Qt Core and Network and never on Qt GUI.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon contributors")
set(CPACK_PACKAGE_CONTACT "Quillon contributors <quillon@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${service_component} ${panel_component})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# Maintainer scripts 0755, conffiles 0644, whatever the source tree's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# quillon-panel depends on quillon of the same version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_QUILLON_PACKAGE_NAME quillon)
set(CPACK_DEBIAN_QUILLON_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_QUILLON_PACKAGE_SUGGESTS quillon-panel)
# The unit's maintainer scripts (never enabled or started by the package) and the
# settings file that an upgrade must not overwrite.
set(CPACK_DEBIAN_QUILLON_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/deb/quillon/conffiles
  ${CMAKE_CURRENT_SOURCE_DIR}/deb/quillon/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/deb/quillon/prerm
  ${CMAKE_CURRENT_SOURCE_DIR}/deb/quillon/postrm)
set(CPACK_DEBIAN_QUILLON_DESCRIPTION
  "QM-4 pan/tilt positioner: command line, network service, simulator
quillon drives the pan and tilt axes of a QM-4 positioner, whose two axis
controllers share one RS-485 line reached through a serial port or a USB
adapter. With --headless it is a network service that speaks the rotctld
protocol, so rotctl, Gpredict and other trackers point the positioner; it
needs no display and no X or GL library. Its systemd unit is installed but
not enabled: set the device in /etc/default/quillon first.
.
The package also holds qm4-sim, a simulated positioner on a pseudo-terminal
with switchable faults, so the service can be tried without hardware.
.
The window is in the quillon-panel package.")

set(CPACK_DEBIAN_PANEL_PACKAGE_NAME quillon-panel)
set(CPACK_DEBIAN_PANEL_PACKAGE_SOURCE quillon)
set(CPACK_DEBIAN_PANEL_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_PANEL_DEPENDS ${service_component})
set(CPACK_DEBIAN_PANEL_DESCRIPTION
  "QM-4 pan/tilt positioner: the control panel window
From one window an operator jogs the pan and tilt axes of a QM-4 positioner
at a chosen speed, stops them with a braking value, reads their positions in
degrees as they move, and sends an axis to a target angle under a closed loop.
.
The package holds the window, which quillon starts, its desktop entries (the
panel, and the panel on a simulated positioner) and its icon.")

include(CPack)
