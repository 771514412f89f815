kovral_add_test(tst_diag_live SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_diag_live.cpp LABELS integration)
add_dependencies(tst_diag_live kovral-diag)
