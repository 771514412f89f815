kovral_add_test(tst_json_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_json_file.cpp LABELS unit)
kovral_add_test(tst_logging SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_logging.cpp LABELS unit)
