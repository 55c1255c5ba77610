# Fails when a file of the logic (catalogue/, browser/, deck/, and window/ without
# widgets/ and main.cpp) includes a header of Qt Gui or Qt Widgets in any form
# (<QLabel>, <QtWidgets/QLabel>, <qlabel.h>, <QtGui>) or one of window/widgets/: the
# logic reaches the screen only through WindowOps. Linking Qt Core alone does not
# stop such an include, since Qt's include root holds every module's headers.
#   cmake -DSOURCE_DIR=REPO -DSCREEN_INCLUDE_DIRS=DIRS -DCORE_INCLUDE_DIRS=DIRS
#         [-DFIXTURES=DIR] -P check_logic_includes.cmake
# SCREEN_INCLUDE_DIRS are Qt Gui's and Widgets' include folders, CORE_INCLUDE_DIRS Qt
# Core's, which are taken out of the first. With FIXTURES it checks itself instead:
# every bad_* file there must be caught and no good_* file.
cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR OR NOT SCREEN_INCLUDE_DIRS)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=REPO -DSCREEN_INCLUDE_DIRS=DIRS -DCORE_INCLUDE_DIRS=DIRS [-DFIXTURES=DIR] -P check_logic_includes.cmake")
endif()

# The module folders (QtGui, QtWidgets): Gui's and Widgets' own include folders, not
# Core's (the include root is both) nor the system's (Gui's OpenGL headers).
set(screen_dirs "")
set(screen_modules "")
foreach(dir IN LISTS SCREEN_INCLUDE_DIRS)
    get_filename_component(module "${dir}" NAME)
    if(module MATCHES "^Qt" AND NOT dir IN_LIST CORE_INCLUDE_DIRS AND IS_DIRECTORY "${dir}"
       AND NOT dir IN_LIST screen_dirs)
        list(APPEND screen_dirs "${dir}")
        list(APPEND screen_modules "${module}")
    endif()
endforeach()
if(NOT "QtGui" IN_LIST screen_modules OR NOT "QtWidgets" IN_LIST screen_modules)
    message(FATAL_ERROR "Qt Gui's and Widgets' include folders not found in: ${SCREEN_INCLUDE_DIRS}")
endif()
set(widgets_dir "${SOURCE_DIR}/window/widgets")

# Sets `reason` to why FILE's include of PATH reaches the screen, or to "".
function(screen_include file path)
    set(reason "" PARENT_SCOPE)
    string(FIND "${path}" "/" slash)
    if(NOT slash EQUAL -1)
        string(SUBSTRING "${path}" 0 ${slash} first)
        if(first IN_LIST screen_modules)
            set(reason "a header of ${first}" PARENT_SCOPE)
            return()
        endif()
    else()
        foreach(dir IN LISTS screen_dirs)
            if(EXISTS "${dir}/${path}")
                get_filename_component(module "${dir}" NAME)
                set(reason "a header of ${module}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endif()
    get_filename_component(file_dir "${file}" DIRECTORY)
    foreach(base IN ITEMS "${file_dir}" "${SOURCE_DIR}")
        if(EXISTS "${base}/${path}")
            get_filename_component(real "${base}/${path}" REALPATH)
            string(FIND "${real}" "${widgets_dir}/" at)
            if(at EQUAL 0)
                set(reason "a header of window/widgets/" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
endfunction()

if(FIXTURES)
    file(GLOB files "${FIXTURES}/*")
else()
    file(GLOB_RECURSE files
        "${SOURCE_DIR}/catalogue/*.h" "${SOURCE_DIR}/catalogue/*.cpp"
        "${SOURCE_DIR}/browser/*.h" "${SOURCE_DIR}/browser/*.cpp"
        "${SOURCE_DIR}/deck/*.h" "${SOURCE_DIR}/deck/*.cpp")
    file(GLOB window_files "${SOURCE_DIR}/window/*.h" "${SOURCE_DIR}/window/*.cpp")
    list(REMOVE_ITEM window_files "${SOURCE_DIR}/window/main.cpp")
    list(APPEND files ${window_files})
endif()
if(NOT files)
    message(FATAL_ERROR "no files to check")
endif()

set(failures "")
foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    set(caught "")
    foreach(line IN LISTS lines)
        if(line MATCHES "#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
            screen_include("${file}" "${CMAKE_MATCH_1}")
            if(reason)
                set(caught "includes ${CMAKE_MATCH_1}, ${reason}")
                break()
            endif()
        endif()
    endforeach()
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
    get_filename_component(base "${file}" NAME)
    if(FIXTURES AND base MATCHES "^bad_" AND NOT caught)
        list(APPEND failures "${name}: not caught")
    elseif(caught AND NOT (FIXTURES AND base MATCHES "^bad_"))
        list(APPEND failures "${name} ${caught}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " listed)
    if(FIXTURES)
        message(FATAL_ERROR "The include check misjudges its fixtures:\n  ${listed}")
    endif()
    message(FATAL_ERROR "The logic reaches the screen only through WindowOps:\n  ${listed}")
endif()
list(LENGTH files count)
if(FIXTURES)
    message(STATUS "${count} fixtures: each bad_* file caught, no good_* file")
else()
    message(STATUS "${count} files checked: none includes a header of Qt Gui, Qt Widgets or window/widgets/")
endif()
