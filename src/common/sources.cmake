target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/app_paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/errors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/instance_lock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logging.cpp
    ${CMAKE_CURRENT_LIST_DIR}/std_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_fold.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_paths.cpp
)
