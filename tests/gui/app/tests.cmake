kovral_add_test(tst_main_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_main_window.cpp LIBS kovral_gui LABELS gui)
kovral_add_test(tst_wallet_dialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wallet_dialog.cpp LIBS kovral_gui LABELS gui)
