kovral_add_test(tst_prompt_builder SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_prompt_builder.cpp LABELS unit)
kovral_add_test(tst_traits SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_traits.cpp LABELS unit)
kovral_add_test(tst_club_db SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_club_db.cpp LABELS unit)
kovral_add_test(tst_customization SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_customization.cpp LABELS unit)
