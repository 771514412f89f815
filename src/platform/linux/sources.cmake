# The Wine prefix the game runs in: its folders, drives and user.reg.
target_sources(kovral_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cpp)
target_sources(kovral_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/crash_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_sync.cpp
    ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process.cpp
)
