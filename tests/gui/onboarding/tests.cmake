kovral_add_test(tst_setup_wizard SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_setup_wizard.cpp LIBS kovral_gui LABELS gui)
