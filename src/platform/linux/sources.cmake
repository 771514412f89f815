target_sources(kovral_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/crash_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_lock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_sync.cpp
    ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/long_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/narrow_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_prefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../crash_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../long_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../memory_scan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../process_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tesseract_ocr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../user_reg_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../wine_prefix.cpp
)

# The window capture speaks X11 with XComposite; recognition is Tesseract's.
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
target_link_libraries(kovral_platform PRIVATE X11::X11 X11::Xcomposite PkgConfig::TESSERACT gomp)
# Debian's Tesseract runs its own OpenMP threads.
target_compile_definitions(kovral_platform PRIVATE KOVRAL_TESSERACT_OPENMP=1)
