# The fcitx5 add-on's tests; included where the add-on is built.

# Its key translation and main loop, and the preferences reload it relies on.
add_executable(tavo_fcitx5_unit_tests
    fcitx5_key_translation_test.cpp
    fcitx5_event_loop_test.cpp
    preferences_reload_test.cpp
    test_support.cpp)
target_link_libraries(tavo_fcitx5_unit_tests PRIVATE
    tavo_fcitx5_translation tavo_fcitx5_loop tavo_core tavo_platform_fakes
    GTest::gtest_main tavo_warnings)
gtest_discover_tests(tavo_fcitx5_unit_tests TEST_PREFIX "Fcitx5.")

# tavo inside a private fcitx5, from a staged install of the build (DESTDIR); skipped where fcitx5
# or dbus-daemon is missing. Only in a plain build: fcitx5 is not built with sanitizers, and an
# instrumented add-on cannot be loaded into it.
if(TAVO_SANITIZE)
    return()
endif()
add_executable(tavo_fcitx5_session_tests fcitx5_session_test.cpp)
target_link_libraries(tavo_fcitx5_session_tests PRIVATE tavo_notification_test_service
                      GTest::gtest_main tavo_warnings)
# The staged install needs everything that is installed.
add_dependencies(tavo_fcitx5_session_tests tavo_fcitx5 tavo quendel tavo-cli tavo-train-ranker tavocore seed_db
                 char_vectors)
get_property(tavo_test_addon_dir GLOBAL PROPERTY TAVO_FCITX5_ADDON_DIR)
pkg_get_variable(tavo_test_fcitx5_libdir Fcitx5Core libdir)
target_compile_definitions(tavo_fcitx5_session_tests PRIVATE
    TAVO_TEST_STAGE="${CMAKE_CURRENT_BINARY_DIR}/fcitx5-stage"
    TAVO_TEST_PREFIX="${CMAKE_INSTALL_PREFIX}"
    TAVO_TEST_ADDON_DIR="${tavo_test_addon_dir}"
    TAVO_TEST_FCITX5_ADDON_DIR="${tavo_test_fcitx5_libdir}/fcitx5"
    TAVO_TEST_CMAKE="${CMAKE_COMMAND}"
    TAVO_TEST_QUENDEL="$<TARGET_FILE:quendel>"
    TAVO_TEST_BUILD_ROOT="${PROJECT_BINARY_DIR}")
gtest_discover_tests(tavo_fcitx5_session_tests TEST_PREFIX "Fcitx5."
    PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
