kovral_add_test(tst_mini_widget SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mini_widget.cpp LIBS kovral_gui LABELS gui)
kovral_add_test(tst_overlay_burst
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_overlay_burst.cpp ${PROJECT_SOURCE_DIR}/tests/integration/client/devserver_process.cpp
            ${PROJECT_SOURCE_DIR}/tests/integration/client/face_sandbox.cpp
    LIBS kovral_gui kovral_live_game_support LABELS gui)
target_include_directories(tst_overlay_burst PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration/client)
add_dependencies(tst_overlay_burst kovral-devserver fm-sim)
# Its jobs find the game by discovery: alone, so no other test's fm-sim is read.
set_tests_properties(tst_overlay_burst PROPERTIES RUN_SERIAL TRUE)
