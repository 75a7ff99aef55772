# Part of the install script (see CMakeLists.txt): writes the IBus component and the desktop entry
# for CMAKE_INSTALL_PREFIX as it is during this install, under DESTDIR when one is set, and adds
# them to the list of installed files.

cmake_path(ABSOLUTE_PATH tavo_bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE tavo_full_bindir)
cmake_path(ABSOLUTE_PATH tavo_datadir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE tavo_full_datadir)
set(TAVO_PROGRAM "${tavo_full_bindir}/tavo")
set(TAVO_ICON "${tavo_full_datadir}/icons/hicolor/scalable/apps/tavo.svg")

function(tavo_install_text template destination)
    file(READ "${tavo_templates}/${template}" text)
    string(CONFIGURE "${text}" text @ONLY)
    set(target "$ENV{DESTDIR}${destination}")
    message(STATUS "Installing: ${target}")
    file(WRITE "${target}" "${text}")
    # Readable by every user whatever the installing user's umask, as file(INSTALL) makes them.
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

tavo_install_text(tavo.xml.in "${tavo_full_datadir}/ibus/component/tavo.xml")
if(tavo_system_component AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local"
   AND NOT "${tavo_full_datadir}/ibus/component" STREQUAL tavo_daemon_component_dir)
    tavo_install_text(tavo.xml.in "${tavo_daemon_component_dir}/tavo.xml")
endif()
tavo_install_text(tavo-preferences.desktop.in
                  "${tavo_full_datadir}/applications/tavo-preferences.desktop")
