# The addresses of outside services are build settings. A development build
# points the service and the store page at kovral-devserver on loopback.
set(KOVRAL_STORE_URL "http://127.0.0.1:8765/store" CACHE STRING "Store page address (the wallet id is appended)")
set(KOVRAL_DIRECT_IMAGE_URL "https://openrouter.ai/api/v1/images/generations" CACHE STRING
    "Direct image API address (developer mode without a service address)")
set(KOVRAL_HTTP_REFERER "https://kovral26.app" CACHE STRING "Application address sent as HTTP-Referer in direct mode")

target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/api_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bridge_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/face_pipeline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/face_library.cpp
    ${CMAKE_CURRENT_LIST_DIR}/generator_openrouter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http.cpp
)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/generator_openrouter.cpp PROPERTIES COMPILE_DEFINITIONS
    "KOVRAL_STORE_URL=\"${KOVRAL_STORE_URL}\";KOVRAL_DIRECT_IMAGE_URL=\"${KOVRAL_DIRECT_IMAGE_URL}\";KOVRAL_HTTP_REFERER=\"${KOVRAL_HTTP_REFERER}\"")
