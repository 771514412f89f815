target_sources(kovral_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/onboarding.cpp
)
