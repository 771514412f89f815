kovral_add_test(tst_fm26_live SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fm26_live.cpp LABELS unit)
kovral_add_test(tst_fm26_prefs SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fm26_prefs.cpp LABELS unit)
kovral_add_test(tst_record_index SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_record_index.cpp LABELS unit)
kovral_add_test(tst_full_names SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_full_names.cpp LABELS unit)
