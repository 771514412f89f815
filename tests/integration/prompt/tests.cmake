kovral_add_test(tst_diag_prompt SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_diag_prompt.cpp LABELS integration)
add_dependencies(tst_diag_prompt kovral-diag)
