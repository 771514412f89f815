# It fakes a window manager's properties through Xlib: Linux only (on Windows
# the window and its capture are tried through fm-sim's window in
# tst_screen_reading).
if(NOT WIN32)
    kovral_add_test(tst_window_capture SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window_capture.cpp LIBS Qt6::Widgets X11::X11 LABELS gui)
endif()
