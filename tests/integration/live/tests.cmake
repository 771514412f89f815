# Screen reading against fm-sim's game window, started and ended by pid.
add_library(kovral_live_game_support STATIC ${CMAKE_CURRENT_LIST_DIR}/live_game.cpp)
target_include_directories(kovral_live_game_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kovral_live_game_support PUBLIC kovral_test_support)
foreach(t tst_screen_reading tst_name_cache)
    kovral_add_test(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS kovral_live_game_support LABELS integration)
    add_dependencies(${t} fm-sim)
endforeach()
if(WIN32)
    # Under Wine every game of the suite shares one prefix and one display:
    # the screen is read while no other test's game draws on it.
    set_tests_properties(tst_screen_reading PROPERTIES RUN_SERIAL TRUE)
endif()
# Looks for the game itself: alone, so no other test's game is found.
kovral_add_test(tst_screen_no_game SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_screen_no_game.cpp
                LIBS kovral_live_game_support LABELS integration)
set_tests_properties(tst_screen_no_game PROPERTIES RUN_SERIAL TRUE)
add_dependencies(tst_screen_no_game fm-sim)
kovral_add_test(tst_diag_live SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_diag_live.cpp LIBS kovral_live_game_support
                LABELS integration)
add_dependencies(tst_diag_live kovral-diag fm-sim)
