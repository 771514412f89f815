target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/vocab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/traits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prompt_builder.cpp
)
target_sources(kovral_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/club_db.cpp)
configure_file(${PROJECT_SOURCE_DIR}/data/club_colours_db.json ${KOVRAL_DATA_DIR}/club_colours_db.json COPYONLY)
