# The Windows backend, cross-built with mingw-w64: the Win32 API for
# processes, memory, windows, the registry and the shell's known folders;
# recognition through the same Tesseract as on Linux.
target_sources(kovral_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/crash_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_lock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_sync.cpp
    ${CMAKE_CURRENT_LIST_DIR}/known_folders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/long_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/narrow_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process_times.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_prefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wide_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wine_prefix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../crash_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../long_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../memory_scan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../process_memory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tesseract_ocr.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../user_reg_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../wine_prefix.cpp
)

# Unicode Win32 API throughout; windows.h without its min/max macros.
target_compile_definitions(kovral_platform PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
find_package(Tesseract REQUIRED)
find_package(Leptonica REQUIRED)
# The installed Tesseract target carries no include folders.
target_include_directories(kovral_platform PRIVATE ${Tesseract_INCLUDE_DIRS} ${Leptonica_INCLUDE_DIRS})
target_link_libraries(kovral_platform PRIVATE Tesseract::libtesseract ${Leptonica_LIBRARIES})
target_link_libraries(kovral_platform PUBLIC psapi shell32 ole32 uuid advapi32 gdi32 user32)
