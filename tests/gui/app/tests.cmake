kovral_add_test(tst_main_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_main_window.cpp LIBS kovral_gui LABELS gui)
kovral_add_test(tst_wallet_dialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wallet_dialog.cpp LIBS kovral_gui LABELS gui)
kovral_add_test(tst_generation_flow
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_generation_flow.cpp ${PROJECT_SOURCE_DIR}/tests/integration/client/devserver_process.cpp
            ${PROJECT_SOURCE_DIR}/tests/integration/client/face_sandbox.cpp
    LIBS kovral_gui LABELS gui)
target_include_directories(tst_generation_flow PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration/client)
add_dependencies(tst_generation_flow kovral-devserver)
# It reads the game by discovery: alone, so no other test's fm-sim is read.
set_tests_properties(tst_generation_flow PROPERTIES RUN_SERIAL TRUE)
kovral_add_test(tst_picker SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_picker.cpp LIBS kovral_gui LABELS gui)
kovral_add_test(tst_player_detection SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_player_detection.cpp LIBS kovral_gui
    LABELS gui)
kovral_add_test(tst_swap_and_clean SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_swap_and_clean.cpp LIBS kovral_gui
    LABELS gui)
