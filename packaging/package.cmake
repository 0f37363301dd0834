# The Debian package (`scripts/package`): what `install` puts under /usr, plus the package's own
# documents, built by CPack's DEB generator. Its version is the project version with the build number
# as the Debian revision (0.1.0-7 for build 7): dpkg orders packages as the updater orders builds.

set(KESTRELINK_DEB_VERSION "${PROJECT_VERSION}-${KESTRELINK_BUILD_NUMBER}")
# The changelog's date is the time of the build, or SOURCE_DATE_EPOCH for a reproducible one.
string(TIMESTAMP KESTRELINK_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kestrelink)
set(staging ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${staging}/changelog.Debian @ONLY)
find_program(KESTRELINK_GZIP gzip REQUIRED)
# Debian compresses documents and manual pages with gzip -9n (no name or time stamp inside).
# The manual page in English and in German (kestrelink.de.1).
foreach(document changelog.Debian kestrelink.1 kestrelink.de.1)
    if(document STREQUAL changelog.Debian)
        set(source ${staging}/changelog.Debian)
    else()
        set(source ${CMAKE_CURRENT_LIST_DIR}/${document})
    endif()
    add_custom_command(OUTPUT ${staging}/${document}.gz
        COMMAND ${KESTRELINK_GZIP} -9n -c ${source} > ${staging}/${document}.gz
        DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${staging}/${document}.gz)
endforeach()
add_custom_target(kestrelink_package_documents ALL DEPENDS ${compressed})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${staging}/changelog.Debian.gz DESTINATION ${doc_dir})
install(FILES ${staging}/kestrelink.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${staging}/kestrelink.de.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1 RENAME kestrelink.1.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrelink)
set(CPACK_PACKAGE_VENDOR Kestrelink)
set(CPACK_PACKAGE_CONTACT "Kestrelink <desktop@kestrelink.app>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "move files between your phone and this computer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kestrelink moves files between a phone and this computer over the local
network, directly, with no server in between. Pair a phone once with a QR
code, a six-digit code or the Nearby list; receive files with pause, resume
and cancel, browse them, send files back to the phone, and optionally serve
the save folder over FTP.")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTRELINK_BUILD_NUMBER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kestrelink.app)
# Libraries the program links come from dpkg-shlibdeps; what it loads at run time (the QML modules
# of its screens, the windowing plugins) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-window, \
qml6-module-qtqml-workerscript, qt6-qpa-plugins, qt6-declarative-abi (= ${Qt6_VERSION})")
# The app's accessible items derive from a private class of Qt Quick: the exact Qt Declarative build
# it was compiled against (its private ABI, which the Debian libraries name) is a dependency.
# The handler that opens files and installers, the windowing plugin of Wayland sessions, and Qt's
# own translations (its standard dialogs in the user's language; the app's own are built in); a
# Secret Service keychain keeps the FTP password (without one it is kept for the current run only).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
