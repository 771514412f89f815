# The installer's reliability runs, shared with the benchmark.
add_library(kovral_install_stress STATIC ${CMAKE_CURRENT_LIST_DIR}/install_stress.cpp)
target_include_directories(kovral_install_stress PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kovral_install_stress PUBLIC kovral_test_support)
add_executable(install_child ${CMAKE_CURRENT_LIST_DIR}/install_child.cpp)
target_link_libraries(install_child PRIVATE kovral_install_stress)

kovral_add_test(tst_install_reliability SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_install_reliability.cpp
    LIBS kovral_install_stress LABELS integration)
add_dependencies(tst_install_reliability install_child)
kovral_add_test(tst_diag_install SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_diag_install.cpp LABELS integration)
add_dependencies(tst_diag_install kovral-diag)
# The face doctor against crafted data folders and a running fm-sim.
kovral_add_test(tst_face_doctor SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_face_doctor.cpp LIBS kovral_fm_sim_support
    LABELS integration)
add_dependencies(tst_face_doctor fm-sim)
