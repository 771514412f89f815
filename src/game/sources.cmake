target_sources(kovral_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fm26_recon.cpp
)
