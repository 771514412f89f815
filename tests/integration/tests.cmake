kovral_add_test(tst_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_startup.cpp LABELS integration)
add_dependencies(tst_startup kovral crash_child close_window)
kovral_add_test(tst_diag SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_diag.cpp LABELS integration)
add_dependencies(tst_diag kovral-diag)
