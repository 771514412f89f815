# The Windows edition, cross-built with mingw-w64 against the libraries of
# scripts/windows/toolchain.sh (Qt, leptonica, tesseract in one prefix). The
# programs run in place from <build>/bin: every DLL and plugin they load, and
# the data files they read, are copied beside them.

# Text recognition: the same Tesseract as on Linux, built as DLLs.
find_package(Leptonica REQUIRED CONFIG)
find_package(Tesseract REQUIRED CONFIG)
# The installed Tesseract target names no include directories of its own.
set_property(TARGET Tesseract::libtesseract APPEND PROPERTY
    INTERFACE_INCLUDE_DIRECTORIES ${Tesseract_INCLUDE_DIRS} ${Leptonica_INCLUDE_DIRS})

find_program(KOVRAL_MINGW_STRIP NAMES x86_64-w64-mingw32-strip REQUIRED)

# Copies FILE into <build>/bin/SUBDIR when it changes; STRIP first removes
# its symbols (Debian's libstdc++-6.dll carries 20 MB of them).
set(KOVRAL_WINDOWS_RUNTIME_FILES "")
function(kovral_windows_runtime_file file subdir)
    cmake_parse_arguments(R "STRIP" "" "" ${ARGN})
    get_filename_component(name ${file} NAME)
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${subdir}/${name})
    if(R_STRIP)
        add_custom_command(OUTPUT ${out} DEPENDS ${file}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${subdir}
            COMMAND ${KOVRAL_MINGW_STRIP} --strip-unneeded -o ${out} ${file}
            VERBATIM)
    else()
        add_custom_command(OUTPUT ${out} DEPENDS ${file}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${subdir}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${out}
            VERBATIM)
    endif()
    set(KOVRAL_WINDOWS_RUNTIME_FILES ${KOVRAL_WINDOWS_RUNTIME_FILES} ${out} PARENT_SCOPE)
endfunction()

# Qt's libraries and the plugins the programs load: the platform, HTTPS
# through Schannel, the native style, the image formats beyond PNG.
get_target_property(_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(_qt_bin ${_qt_core_dll} DIRECTORY)
get_filename_component(_qt_prefix ${_qt_bin} DIRECTORY)
foreach(module Core Gui Widgets Network Test)
    kovral_windows_runtime_file(${_qt_bin}/Qt6${module}.dll .)
endforeach()
foreach(plugin platforms/qwindows tls/qschannelbackend tls/qcertonlybackend styles/qwindowsvistastyle
        imageformats/qico imageformats/qjpeg imageformats/qgif)
    get_filename_component(dir ${plugin} DIRECTORY)
    kovral_windows_runtime_file(${_qt_prefix}/plugins/${plugin}.dll ${dir})
endforeach()

# Leptonica and Tesseract.
foreach(lib ${Leptonica_LIBRARIES} Tesseract::libtesseract)
    get_target_property(_dll ${lib} IMPORTED_LOCATION_RELEASE)
    kovral_windows_runtime_file(${_dll} .)
endforeach()

# The compiler's own runtime, where the compiler says it is.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE _dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_dll}" OR NOT EXISTS "${_dll}")
        message(FATAL_ERROR "the mingw-w64 runtime ${dll} was not found (${CMAKE_CXX_COMPILER})")
    endif()
    kovral_windows_runtime_file(${_dll} . STRIP)
endforeach()

# Tesseract looks for its data in tessdata/ beside the executable; the English
# data of Debian's tesseract-ocr-eng is the same file on both systems.
find_file(KOVRAL_ENG_TRAINEDDATA eng.traineddata
    PATHS /usr/share/tesseract-ocr/5/tessdata /usr/share/tesseract-ocr/4.00/tessdata
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
kovral_windows_runtime_file(${KOVRAL_ENG_TRAINEDDATA} tessdata)

add_custom_target(kovral_windows_runtime ALL DEPENDS ${KOVRAL_WINDOWS_RUNTIME_FILES})
