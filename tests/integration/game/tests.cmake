# Game-link tests run against fm-sim processes they start and end by pid.
add_library(kovral_fm_sim_support STATIC ${CMAKE_CURRENT_LIST_DIR}/fm_sim.cpp)
target_include_directories(kovral_fm_sim_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kovral_fm_sim_support PUBLIC kovral_test_support)
# The Windows fm.exe and Wine, for the runs under Wine (empty: they skip).
target_compile_definitions(kovral_fm_sim_support PRIVATE KOVRAL_WINDOWS_FM_SIM="${FMSIM_WINDOWS_EXE}"
                                                         KOVRAL_WINE64="${FMSIM_WINE64}")
foreach(t tst_game_discovery tst_person_db tst_roster_all tst_team_roster tst_demographics tst_game_hostile tst_game_diag
        tst_snapshot_index)
    kovral_add_test(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS kovral_fm_sim_support LABELS integration)
    add_dependencies(${t} fm-sim)
    if(TARGET fm-sim-windows)
        add_dependencies(${t} fm-sim-windows)
    endif()
endforeach()
add_dependencies(tst_game_diag kovral-diag)
# Reads whichever game runs on the machine: alone, so no other test's game is seen.
kovral_add_test(tst_prefs_edition SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_prefs_edition.cpp LIBS kovral_fm_sim_support
                LABELS integration)
set_tests_properties(tst_prefs_edition PROPERTIES RUN_SERIAL TRUE)
add_dependencies(tst_prefs_edition fm-sim)
