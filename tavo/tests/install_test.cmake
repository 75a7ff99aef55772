cmake_minimum_required(VERSION 3.25)
# Installs the build into a private DESTDIR and checks what an installation leaves: the program
# and its component, and a manifest that lists exactly the installed files.
#   cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch folder> -P install_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
set(ENV{DESTDIR} "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

file(GLOB_RECURSE manifests "${WORK_DIR}/install_manifest.txt")
list(LENGTH manifests count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one install manifest, found: ${manifests}")
endif()
file(STRINGS "${manifests}" listed)

# Every listed path is absolute and installed; every installed file is listed.
foreach(path IN LISTS listed)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${WORK_DIR}${path}")
        message(FATAL_ERROR "listed but not installed: ${path}")
    endif()
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
foreach(rel IN LISTS installed)
    if(NOT "/${rel}" IN_LIST listed)
        message(FATAL_ERROR "installed but not listed: /${rel}")
    endif()
endforeach()

# The pieces an input method needs, found through the manifest.
foreach(suffix "/bin/tavo" "/bin/quendel" "/share/ibus/component/tavo.xml" "/share/tavo/tavo.db"
        "/share/applications/tavo-preferences.desktop" "/apps/tavo.svg")
    set(found "")
    foreach(path IN LISTS listed)
        string(LENGTH "${path}" n)
        string(LENGTH "${suffix}" m)
        if(n GREATER_EQUAL m)
            math(EXPR start "${n} - ${m}")
            string(SUBSTRING "${path}" ${start} ${m} tail)
            if(tail STREQUAL suffix)
                set(found "${path}")
            endif()
        endif()
    endforeach()
    if(found STREQUAL "")
        message(FATAL_ERROR "nothing installed ends in ${suffix}")
    endif()
    set(installed_${suffix} "${found}")
endforeach()

# The component starts the installed program, not the one in the build tree.
file(READ "${WORK_DIR}${installed_/share/ibus/component/tavo.xml}" component)
if(NOT component MATCHES "<exec>${installed_/bin/tavo} --ibus</exec>")
    message(FATAL_ERROR "component does not start ${installed_/bin/tavo}:\n${component}")
endif()
if(NOT component MATCHES "<name>tavo</name>")
    message(FATAL_ERROR "component has no engine named tavo:\n${component}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
