# What several windows share (workers, the picker, style choices, theme and icons, dialogs):
# below app/, overlay/ and onboarding/, which may all include it; it includes none of them.
target_sources(kovral_gui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/doctor_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picker_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/style_choices.cpp
    ${CMAKE_CURRENT_LIST_DIR}/theme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/workers.cpp
)
