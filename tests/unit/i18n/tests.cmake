kovral_add_test(tst_i18n SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_i18n.cpp LABELS unit)
kovral_add_test(tst_translations SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_translations.cpp LABELS unit)
