# The Debian package of the seven tools: printer-tools_VERSION_ARCH.deb, made by CPack from the
# install rules (scripts/package builds it in the package preset). Its Depends are what the
# shared-library scan finds, plus what the programs need without linking it: libcups, which the
# CUPS backend opens at the first request, the Japanese Gothic face of the forms, and Qt's
# translations.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME printer-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Printer tools developers <dev@example.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libcups2, fonts-ipafont-gothic | fonts-noto-cjk, qt6-translations-l10n")
# Without the Wayland plugin Qt falls back to X11 (XWayland) on a Wayland session.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
# CPack indents each line by one space; a line indented once more is shown as written.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[small desktop tools that show the printers of the CUPS spooler
Seven small Qt programs with Japanese captions that show, and in one case
control, the printers of the CUPS server that the user's CUPS clients reach:
 - quendral: the printers and fifteen details of the selected one;
 - tavisk: the description, name and comment of a printer;
 - morvane and sildrec: the names of the printers, all or the visible ones;
 - ebbrith: the print providers and the printers of the local one;
 - halvesk: pause and resume a printer and tell whether it is paused;
 - zantoly: three printer counts.
Each tool is a program of its own, with a desktop entry and a manual page.]=])

install(FILES ${PROJECT_SOURCE_DIR}/resources/package/copyright
  DESTINATION share/doc/${CPACK_PACKAGE_NAME})
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/resources/package/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/package/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION share/doc/${CPACK_PACKAGE_NAME})

include(CPack)
