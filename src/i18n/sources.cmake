target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/catalogue_en.cpp
    ${CMAKE_CURRENT_LIST_DIR}/i18n.cpp
)
configure_file(${CMAKE_CURRENT_LIST_DIR}/translations.json ${KOVRAL_DATA_DIR}/translations.json COPYONLY)
