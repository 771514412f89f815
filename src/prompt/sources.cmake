target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/vocab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/traits.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prompt_builder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/club_db.cpp
    ${CMAKE_CURRENT_LIST_DIR}/customization.cpp
)
# The club colour table goes where the program looks for its data files.
configure_file(${PROJECT_SOURCE_DIR}/data/club_colours_db.json ${KOVRAL_DATA_DIR}/club_colours_db.json COPYONLY)
