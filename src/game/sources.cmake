target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fm26_live.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fm26_prefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fm26_recon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fm26_roster_all.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fm_demographics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/person_db_array_fm26.cpp
    ${CMAKE_CURRENT_LIST_DIR}/record_index.cpp
    ${CMAKE_CURRENT_LIST_DIR}/team_roster.cpp
)
