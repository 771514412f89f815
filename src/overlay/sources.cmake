target_sources(kovral_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/preset_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget_mini.cpp
)
