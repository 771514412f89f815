target_sources(kovral_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/file_lock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process_times.cpp
)
