target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/api_client.cpp
)
