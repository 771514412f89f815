kovral_add_test(tst_startup SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_startup.cpp LABELS integration)
add_dependencies(tst_startup kovral crash_child)
if(TARGET close_window)
    add_dependencies(tst_startup close_window)
endif()
kovral_add_test(tst_diag SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_diag.cpp LABELS integration)
add_dependencies(tst_diag kovral-diag)
# The real program under a real window system: alone, so that the timing of
# its starts does not depend on the rest of the suite.
set_tests_properties(tst_startup PROPERTIES RUN_SERIAL TRUE)
