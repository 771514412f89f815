target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/vocab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/traits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prompt_builder.cpp
)
