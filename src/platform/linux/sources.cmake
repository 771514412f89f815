target_sources(kovral_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/crash_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_sync.cpp
    ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../memory_scan.cpp
)
