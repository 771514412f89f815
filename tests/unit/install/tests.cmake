kovral_add_test(tst_fm_installer SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fm_installer.cpp LABELS unit)
kovral_add_test(tst_target_pack SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_target_pack.cpp LABELS unit)
kovral_add_test(tst_fm_verify SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fm_verify.cpp LABELS unit)
kovral_add_test(tst_fm_paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fm_paths.cpp LABELS unit)
kovral_add_test(tst_wine_prefix SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wine_prefix.cpp LIBS kovral_fm_sim_support
                LABELS unit)
add_dependencies(tst_wine_prefix fm-sim)
# Both look for the game's processes and prefixes machine-wide, so an fm-sim
# of another test would be taken for the game.
set_tests_properties(tst_fm_paths tst_wine_prefix PROPERTIES RUN_SERIAL TRUE)
