kovral_add_test(tst_window_capture SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window_capture.cpp LIBS Qt6::Widgets X11::X11 LABELS gui)
