# The Debian package of everything `cmake --install` puts in place, made by
# `cpack -G DEB` in the build folder (scripts/package does both steps).
# Installed under /usr; the udev rule goes to the system's rules folder.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vyaudio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the vyaudio developers")
set(CPACK_PACKAGE_CONTACT "${VY_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/vyaudio/vyaudio)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of the PX40 streaming sound card")
set(CPACK_PACKAGE_DESCRIPTION [=[
vyaudio finds the PX40, a USB sound card for live streaming, keeps a
control session with it and lets the user shape the voice (equaliser,
reverb, pitch, electric voice), fire sound pads, store sounds in the
card's sound slots, record the card's line input to MP3 and browse the
cloud service. It runs in the tray, one instance at a time.

The package also holds px40ctl, a command-line tool over the same
libraries, px40-emu, an emulated card, and vyaudio-cloud, a small
reference cloud service, and a udev rule that gives the user at the
seat access to the card.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from the binaries (dpkg-shlibdeps); these are what the
# program needs at run time without linking them: a sound server for libpulse
# to talk to, a font with CJK glyphs for the Chinese texts of the UI, and
# Qt's Wayland platform plugin, without which Qt falls back to XWayland in a
# Wayland session (the program is built with Qt, so only when it is built).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pulseaudio | pipewire-pulse, fonts-wqy-microhei, qt6-translations-l10n")
if(TARGET vyaudio)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", qt6-wayland")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/data/debian/postinst ${PROJECT_SOURCE_DIR}/data/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
