cmake_minimum_required(VERSION 3.25)
# What `cmake --install` leaves.
#   cmake -DMODE=manifest -DBUILD_DIR=<build tree> -DWORK_DIR=<scratch folder> -P install_test.cmake
#     installs into a private DESTDIR: the program and its component, texts that name the install
#     prefix, and a manifest that lists exactly the installed files.
#   cmake -DMODE=prefix -DBUILD_DIR=<build tree> -DWORK_DIR=<prefix> -P install_test.cmake
#     installs into a temporary prefix (left for the tests of the installed engine), validates
#     its AppStream metainfo and runs the installed programs there with no loader variables.

function(expect_line file line)
    file(READ "${file}" text)
    string(FIND "${text}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file} lacks ${line}:\n${text}")
    endif()
endfunction()

# Every text that names a program names the one under `prefix`, and the component is complete.
function(expect_texts_name root prefix)
    set(component "${root}${prefix}/share/ibus/component/tavo.xml")
    expect_line("${component}" "<exec>${prefix}/bin/tavo --ibus</exec>")
    expect_line("${component}" "<setup>${prefix}/bin/tavo --preferences</setup>")
    expect_line("${component}" "<icon>${prefix}/share/icons/hicolor/scalable/apps/tavo.svg</icon>")
    expect_line("${component}" "<icon_prop_key>InputMode</icon_prop_key>")
    expect_line("${component}" "<language>zh_CN</language>")
    expect_line("${component}" "<name>tavo</name>")
    expect_line("${root}${prefix}/share/applications/tavo-preferences.desktop"
                "\nExec=${prefix}/bin/tavo --preferences\n")
    foreach(page tavo tavo-cli quendel tavo-train-ranker)
        if(NOT EXISTS "${root}${prefix}/share/man/man1/${page}.1")
            message(FATAL_ERROR "no man page ${page}.1 under ${root}${prefix}")
        endif()
    endforeach()
    if(NOT EXISTS "${root}${prefix}/share/metainfo/com.tavo.inputmethod.tavo.metainfo.xml")
        message(FATAL_ERROR "no AppStream metainfo under ${root}${prefix}")
    endif()
endfunction()

if(MODE STREQUAL "manifest")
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

    # The texts name the prefix the files went to (the manifest's folder is <prefix>/share/tavo),
    # not the build tree.
    cmake_path(GET manifests PARENT_PATH share_tavo)
    cmake_path(GET share_tavo PARENT_PATH share)
    cmake_path(GET share PARENT_PATH root_and_prefix)
    string(LENGTH "${WORK_DIR}" root_length)
    string(SUBSTRING "${root_and_prefix}" ${root_length} -1 prefix)
    foreach(piece "${prefix}/bin/tavo" "${prefix}/bin/quendel" "${prefix}/share/tavo/tavo.db")
        if(NOT piece IN_LIST listed)
            message(FATAL_ERROR "${piece} is not installed")
        endif()
    endforeach()
    expect_texts_name("${WORK_DIR}" "${prefix}")
    file(REMOVE_RECURSE "${WORK_DIR}")
elseif(MODE STREQUAL "prefix")
    file(REMOVE_RECURSE "${WORK_DIR}")
    execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}"
                    RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cmake --install --prefix failed: ${rc}")
    endif()
    expect_texts_name("" "${WORK_DIR}")
    find_program(appstreamcli appstreamcli REQUIRED)
    execute_process(COMMAND "${appstreamcli}" validate --no-net
                            "${WORK_DIR}/share/metainfo/com.tavo.inputmethod.tavo.metainfo.xml"
                    OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the AppStream metainfo does not validate:\n${report}")
    endif()

    # The programs load the library of their own prefix through their run path, whatever else
    # is installed on the machine.
    set(scratch "${WORK_DIR}/../installed-prefix-run")
    file(REMOVE_RECURSE "${scratch}")
    file(MAKE_DIRECTORY "${scratch}")
    set(private_env --unset=LD_LIBRARY_PATH --unset=LD_PRELOAD --unset=DISPLAY
        --unset=WAYLAND_DISPLAY "HOME=${scratch}/home" "XDG_DATA_HOME=${scratch}/data"
        "XDG_CONFIG_HOME=${scratch}/config" "XDG_STATE_HOME=${scratch}/state"
        "XDG_CACHE_HOME=${scratch}/cache")
    file(GLOB_RECURSE library "${WORK_DIR}/libtavocore.so.0")
    cmake_path(GET library PARENT_PATH libdir)
    file(REAL_PATH "${libdir}" libdir)
    foreach(program tavo tavo-cli)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${private_env}
                                ldd "${WORK_DIR}/bin/${program}"
                        OUTPUT_VARIABLE linked RESULT_VARIABLE rc)
        set(loaded "")
        if(linked MATCHES "libtavocore\\.so\\.0 => ([^ \t\n]+)")
            file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
        endif()
        file(REAL_PATH "${libdir}/libtavocore.so.0" expected)
        if(NOT rc EQUAL 0 OR NOT loaded STREQUAL expected)
            message(FATAL_ERROR "${program} does not load ${libdir}/libtavocore.so.0:\n${linked}")
        endif()
    endforeach()

    file(WRITE "${scratch}/input.txt" "nihao\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${private_env}
                            "${WORK_DIR}/bin/tavo" --pipe --no-learn
                    INPUT_FILE "${scratch}/input.txt" OUTPUT_VARIABLE typed ERROR_VARIABLE errors
                    RESULT_VARIABLE rc TIMEOUT 60)
    if(NOT rc EQUAL 0 OR NOT typed STREQUAL "你好\n")
        message(FATAL_ERROR "tavo --pipe gave '${typed}' (status ${rc}):\n${errors}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${private_env}
                            "${WORK_DIR}/bin/tavo-cli" --memory nihao
                    OUTPUT_VARIABLE shown RESULT_VARIABLE rc TIMEOUT 60)
    if(NOT rc EQUAL 0 OR NOT shown MATCHES "你好")
        message(FATAL_ERROR "tavo-cli --memory nihao gave '${shown}' (status ${rc})")
    endif()
    file(REMOVE_RECURSE "${scratch}")
else()
    message(FATAL_ERROR "MODE is manifest or prefix")
endif()
