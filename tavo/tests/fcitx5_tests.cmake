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
