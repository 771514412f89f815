kovral_add_test(tst_settings_store SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_settings_store.cpp LABELS unit)
add_dependencies(tst_settings_store settings_child)
kovral_add_test(tst_generator_openrouter SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_generator_openrouter.cpp LABELS unit)
kovral_add_test(tst_face_library SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_face_library.cpp LABELS unit)
