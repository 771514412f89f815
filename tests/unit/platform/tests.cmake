kovral_add_test(tst_process SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_process.cpp LABELS unit)
kovral_add_test(tst_user_prefs SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_user_prefs.cpp LABELS unit)
kovral_add_test(tst_process_maps SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_process_maps.cpp LABELS unit)
kovral_add_test(tst_process_memory SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_process_memory.cpp LABELS unit)
