target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fm_installer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fm_paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fm_verify.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lanczos.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pack_scan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/face_doctor.cpp
)
