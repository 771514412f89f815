target_sources(kovral_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/application.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prompt_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/swap_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wallet_dialog.cpp
)
configure_file(${PROJECT_SOURCE_DIR}/assets/kovral_logo.png ${KOVRAL_DATA_DIR}/kovral_logo.png COPYONLY)
