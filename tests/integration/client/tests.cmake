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
