# Installing Velquin: the programs and their asset folders live together in lib/velquin (a program finds its
# character beside itself), with short names in bin, the artwork under share/velquin, menu entries, icons and
# AppStream data under share. `cpack -G DEB` packs the same tree. Install builds use VELQUIN_PACKAGED=ON, so the
# installed programs keep their state in the per-user data folder.

include(GNUInstallDirs)

set(VELQUIN_INSTALL_PROGRAM_DIR "lib/velquin") # private programs, as Debian keeps them
set(VELQUIN_INSTALL_DATA_DIR "${CMAKE_INSTALL_DATADIR}/velquin")

install(TARGETS launch_pet control_panel RUNTIME DESTINATION "${VELQUIN_INSTALL_PROGRAM_DIR}")
if(TARGET preview_actions)
    install(TARGETS preview_actions RUNTIME DESTINATION "${VELQUIN_INSTALL_PROGRAM_DIR}/tools")
endif()

# Links made at configure time and installed as links: relative, so they work under any prefix and in a package.
set(link_dir "${CMAKE_BINARY_DIR}/install-links")
file(MAKE_DIRECTORY "${link_dir}/bin" "${link_dir}/program")
file(RELATIVE_PATH bin_to_program "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${VELQUIN_INSTALL_PROGRAM_DIR}")
file(RELATIVE_PATH program_to_data "/prefix/${VELQUIN_INSTALL_PROGRAM_DIR}" "/prefix/${VELQUIN_INSTALL_DATA_DIR}")
file(CREATE_LINK "${bin_to_program}/launch_pet" "${link_dir}/bin/velquin" SYMBOLIC)
file(CREATE_LINK "${bin_to_program}/control_panel" "${link_dir}/bin/velquin-control-panel" SYMBOLIC)
install(FILES "${link_dir}/bin/velquin" "${link_dir}/bin/velquin-control-panel" DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The pack check for a character of one's own, by a name a user can type; it runs the preview tool beside the pet.
install(PROGRAMS "${CMAKE_SOURCE_DIR}/packaging/velquin-check-character" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The artwork drawn at build time; the program folder points at it.
foreach(folder tavi assets)
    install(DIRECTORY "${VELQUIN_PROGRAM_DIR}/${folder}" DESTINATION "${VELQUIN_INSTALL_DATA_DIR}" OPTIONAL)
    file(CREATE_LINK "${program_to_data}/${folder}" "${link_dir}/program/${folder}" SYMBOLIC)
    install(FILES "${link_dir}/program/${folder}" DESTINATION "${VELQUIN_INSTALL_PROGRAM_DIR}")
endforeach()

install(FILES "${CMAKE_SOURCE_DIR}/packaging/org.velquin.Velquin.desktop"
    "${CMAKE_SOURCE_DIR}/packaging/org.velquin.ControlPanel.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
# The release this version is: moved forward together with the project version (the changelog and AppStream use it).
set(VELQUIN_RELEASE_DATE "2027-01-02")
set(VELQUIN_RELEASE_DATE_RFC2822 "Sat, 02 Jan 2027 00:00:00 +0000")
string(SUBSTRING "${VELQUIN_RELEASE_DATE}" 0 4 VELQUIN_RELEASE_YEAR)
# example.org is reserved for examples, so the placeholder is a well-formed address nobody receives mail at; a
# published package sets its real maintainer.
set(VELQUIN_PACKAGE_MAINTAINER "Velquin developers <velquin@example.org>"
    CACHE STRING "Maintainer name and mail address of the Debian package (placeholder: velquin@example.org)")

set(packaging_out "${CMAKE_BINARY_DIR}/packaging")
configure_file("${CMAKE_SOURCE_DIR}/packaging/org.velquin.Velquin.metainfo.xml.in"
    "${packaging_out}/org.velquin.Velquin.metainfo.xml" @ONLY)
install(FILES "${packaging_out}/org.velquin.Velquin.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Debian's documentation folder: the copyright file and a changelog compressed as policy asks (gzip -9n: no name,
# no time stamp, so the package is reproducible).
set(VELQUIN_INSTALL_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/velquin")
configure_file("${CMAKE_SOURCE_DIR}/packaging/copyright.in" "${packaging_out}/copyright" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/packaging/changelog.in" "${packaging_out}/changelog" @ONLY)
find_program(VELQUIN_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${packaging_out}/changelog.gz"
    COMMAND "${VELQUIN_GZIP}" -9n -c "${packaging_out}/changelog" > "${packaging_out}/changelog.gz"
    DEPENDS "${packaging_out}/changelog"
    VERBATIM)
add_custom_target(velquin_package_docs ALL DEPENDS "${packaging_out}/changelog.gz")
install(FILES "${packaging_out}/copyright" "${packaging_out}/changelog.gz" DESTINATION "${VELQUIN_INSTALL_DOC_DIR}")
# Manual pages from the programs' own help text, made when the programs are built, compressed as Debian asks.
function(velquin_man_page name summary shown_as see_also)
    set(page "${packaging_out}/${name}.1")
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=${ARGN}" "-DNAME=${name}" "-DSUMMARY=${summary}"
            "-DVERSION=${PROJECT_VERSION}" "-DDATE=${VELQUIN_RELEASE_DATE}" "-DSHOWN_AS=${shown_as}"
            "-DSEE_ALSO=${see_also}" "-DOUT=${page}" -P "${CMAKE_SOURCE_DIR}/cmake/VelquinManPage.cmake"
        COMMAND "${VELQUIN_GZIP}" -9nf "${page}"
        DEPENDS "${CMAKE_SOURCE_DIR}/cmake/VelquinManPage.cmake" ${ARGN}
        VERBATIM)
    add_custom_target(velquin_man_${name} ALL DEPENDS "${page}.gz")
    install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endfunction()
velquin_man_page(velquin "animated desktop companion" launch_pet "velquin-control-panel;velquin-check-character"
    $<TARGET_FILE:launch_pet>)
velquin_man_page(velquin-control-panel "settings, start and stop of the Velquin desktop companion" ""
    "velquin;velquin-check-character" $<TARGET_FILE:control_panel>)
velquin_man_page(velquin-check-character "check a character of your own for Velquin" "" "velquin;velquin-control-panel"
    "${CMAKE_SOURCE_DIR}/packaging/velquin-check-character")

foreach(size 32 48 64 128 256)
    install(FILES "${VELQUIN_PROGRAM_DIR}/icons/${size}/velquin.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
        OPTIONAL)
endforeach()

set(CPACK_PACKAGE_NAME "velquin")
set(CPACK_PACKAGE_VENDOR "Velquin")
set(CPACK_PACKAGE_CONTACT "${VELQUIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELQUIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop companion: an animated character that lives on your desktop")
# CPack puts the summary in front of this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velquin is a small animated character in a borderless, always-on-top window.
It idles, blinks, follows the pointer, can be dragged and patted, plays
actions and chats through a speech bubble, with local replies and an
optional OpenAI-compatible chat service.
.
A separate control panel (velquin-control-panel) edits the settings, starts
and stops the character and manages what it remembers. Both programs keep
their state and logs in ~/.local/share/桌宠.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# libcurl and libzip are opened at run time (on first use), so the library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libzip4, fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
# Opening files from the panel; without it the panel says what to open by hand.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
