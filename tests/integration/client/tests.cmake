kovral_add_test(tst_generation_service
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_generation_service.cpp ${CMAKE_CURRENT_LIST_DIR}/devserver_process.cpp
    LABELS integration)
add_dependencies(tst_generation_service kovral-devserver)
target_compile_definitions(tst_generation_service PRIVATE KOVRAL_STORE_URL_FOR_TESTS="${KOVRAL_STORE_URL}")
kovral_add_test(tst_diag_service
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_diag_service.cpp ${CMAKE_CURRENT_LIST_DIR}/devserver_process.cpp
    LABELS integration)
add_dependencies(tst_diag_service kovral-devserver kovral-diag)
kovral_add_test(tst_devserver
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devserver.cpp ${CMAKE_CURRENT_LIST_DIR}/devserver_process.cpp
    LABELS integration)
add_dependencies(tst_devserver kovral-devserver)
kovral_add_test(tst_road_of_a_face
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_road_of_a_face.cpp ${CMAKE_CURRENT_LIST_DIR}/devserver_process.cpp
            ${CMAKE_CURRENT_LIST_DIR}/face_sandbox.cpp
    LIBS kovral_fm_sim_support LABELS integration)
target_include_directories(tst_road_of_a_face PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration/game)
add_dependencies(tst_road_of_a_face kovral-devserver fm-sim)
# It finds the game by discovery: alone, so no other test's fm-sim is found.
set_tests_properties(tst_road_of_a_face PROPERTIES RUN_SERIAL TRUE)
kovral_add_test(tst_facade_game SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_facade_game.cpp
                LIBS kovral_live_game_support LABELS integration)
add_dependencies(tst_facade_game fm-sim)
# It finds the game by discovery: alone, so no other test's fm-sim is found.
set_tests_properties(tst_facade_game PROPERTIES RUN_SERIAL TRUE)
