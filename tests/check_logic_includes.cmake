# Fails when a file of the logic (catalogue/, browser/, deck/, and window/ without
# widgets/ and main.cpp) includes anything but a standard C++ or C library header, a
# header of Qt Core in any form (<QString>, <QtCore/QString>, <qstring.h>, <QtCore>),
# or one of the logic's own: the logic reaches the screen only through WindowOps.
# Linking Qt Core alone stops no include, since Qt's include root holds every module.
#   cmake -DSOURCE_DIR=REPO -DCORE_INCLUDE_DIRS=DIRS [-DFIXTURES=DIR] -P check_logic_includes.cmake
# CORE_INCLUDE_DIRS are Qt Core's include folders; its module folder's parent is the
# include root. With FIXTURES it checks itself instead: every bad_* file there must be
# caught (for the reason on its "// Refused as: " line, when it has one) and no good_*
# file. A fixture in a subfolder such as window/ is judged as a file of that folder.
cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR OR NOT CORE_INCLUDE_DIRS)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=REPO -DCORE_INCLUDE_DIRS=DIRS [-DFIXTURES=DIR] -P check_logic_includes.cmake")
endif()

# Real paths on both sides of every comparison: through a symbolic link to the
# checkout, an include's real path would never start with the link's path.
file(REAL_PATH "${SOURCE_DIR}" real_source)

set(core_dir "")
foreach(dir IN LISTS CORE_INCLUDE_DIRS)
    get_filename_component(name "${dir}" NAME)
    if(name STREQUAL "QtCore" AND IS_DIRECTORY "${dir}")
        file(REAL_PATH "${dir}" core_dir)
        break()
    endif()
endforeach()
if(NOT core_dir)
    message(FATAL_ERROR "Qt Core's module folder (QtCore) not found in: ${CORE_INCLUDE_DIRS}")
endif()
get_filename_component(qt_root "${core_dir}" DIRECTORY)
file(GLOB module_dirs LIST_DIRECTORIES true "${qt_root}/Qt*")

# The C++ standard library's headers, and the C library's as C++ has them. A list, not
# "whatever the system has": <windows.h> or <X11/Xlib.h> would reach the screen too.
set(standard_headers
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
    complex concepts condition_variable coroutine deque exception execution expected
    filesystem flat_map flat_set format forward_list fstream functional future
    generator initializer_list iomanip ios iosfwd iostream istream iterator latch
    limits list locale map mdspan memory memory_resource mutex new numbers numeric
    optional ostream print queue random ranges ratio regex scoped_allocator semaphore
    set shared_mutex source_location span spanstream sstream stack stacktrace
    stdexcept stdfloat stop_token streambuf string string_view strstream syncstream
    system_error thread tuple type_traits typeindex typeinfo unordered_map
    unordered_set utility valarray variant vector version)
foreach(c assert ctype errno fenv float inttypes limits locale math setjmp signal
          stdarg stddef stdint stdio stdlib string time uchar wchar wctype)
    list(APPEND standard_headers "c${c}" "${c}.h")
endforeach()
list(APPEND standard_headers stdatomic.h)

# Sets `module` to the Qt module folder (QtGui, ...) holding the real path REAL, or "".
function(qt_module_of real)
    set(module "" PARENT_SCOPE)
    string(LENGTH "${qt_root}/" length)
    string(SUBSTRING "${real}" 0 ${length} head)
    if(head STREQUAL "${qt_root}/")
        string(SUBSTRING "${real}" ${length} -1 rest)
        string(REGEX MATCH "^[^/]+" first "${rest}")
        set(module "${first}" PARENT_SCOPE)
    endif()
endfunction()

# Sets `reason` to why the logic may not include the real path REAL of the source
# tree, or to "". window/ counts at its top level only.
function(source_reason real)
    set(reason "a header outside the logic's folders" PARENT_SCOPE)
    string(LENGTH "${real_source}/" length)
    string(SUBSTRING "${real}" 0 ${length} head)
    if(NOT head STREQUAL "${real_source}/")
        return()
    endif()
    string(SUBSTRING "${real}" ${length} -1 rest)
    if(rest MATCHES "^(catalogue|browser|deck)/" OR
       (rest MATCHES "^window/[^/]+$" AND NOT rest STREQUAL "window/main.cpp"))
        set(reason "" PARENT_SCOPE)
    elseif(rest MATCHES "^window/widgets/")
        set(reason "a header of window/widgets/" PARENT_SCOPE)
    endif()
endfunction()

# Sets `reason` to why a file whose relative includes start in BASE may not include
# PATH, or to "". Checked in the compiler's order: the source tree (the file's folder,
# then the repository root, the logic's include path), Qt Core's folders, the library.
function(include_reason base path)
    set(reason "" PARENT_SCOPE)
    if(IS_ABSOLUTE "${path}")
        set(candidates "${path}")
    else()
        set(candidates "${base}/${path}" "${SOURCE_DIR}/${path}")
    endif()
    set(found FALSE)
    foreach(candidate IN LISTS candidates)
        if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
            # Every place it could come from must be the logic's, not only the first.
            set(found TRUE)
            file(REAL_PATH "${candidate}" real)
            source_reason("${real}")
            if(reason)
                set(reason "${reason}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
    if(found)
        return()
    endif()

    foreach(dir IN ITEMS "${core_dir}" "${qt_root}")
        if(EXISTS "${dir}/${path}" AND NOT IS_DIRECTORY "${dir}/${path}")
            file(REAL_PATH "${dir}/${path}" real)
            qt_module_of("${real}")
            if(module STREQUAL "QtCore")
                return()
            elseif(module)
                set(reason "a header of ${module}" PARENT_SCOPE)
            else()
                set(reason "a header outside Qt Core" PARENT_SCOPE)
            endif()
            return()
        endif()
    endforeach()
    # Qt's names for modules the project does not use, installed or not:
    # <QtOpenGL/QOpenGLWidget>, <QtNetwork>.
    if(path MATCHES "^(Qt[A-Za-z0-9]+)(/|$)")
        set(reason "a header of ${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
    endif()
    # <QColor>, <qprinter.h>: named after the module folder that holds them.
    if(path MATCHES "^(Q[A-Za-z0-9]+|q[a-z0-9_]+\\.h)$")
        foreach(dir IN LISTS module_dirs)
            if(EXISTS "${dir}/${path}")
                get_filename_component(module "${dir}" NAME)
                set(reason "a header of ${module}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
        if(path MATCHES "^q.*\\.h$")
            file(GLOB_RECURSE deeper "${qt_root}/*/${path}")
            if(deeper)
                list(GET deeper 0 first)
                qt_module_of("${first}")
                set(reason "a header of ${module}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endif()
    if(NOT path IN_LIST standard_headers)
        set(reason "not a standard C++ or C library header, one of Qt Core or the logic's own" PARENT_SCOPE)
    endif()
endfunction()

if(FIXTURES)
    file(GLOB_RECURSE files "${FIXTURES}/*")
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
    get_filename_component(base "${file}" DIRECTORY)
    if(FIXTURES)
        file(RELATIVE_PATH name "${FIXTURES}" "${file}")
        get_filename_component(folder "${name}" DIRECTORY)
        if(folder)
            set(base "${SOURCE_DIR}/${folder}")
        endif()
    else()
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    set(caught "")
    set(why "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*(<([^>]+)>|\"([^\"]+)\")")
            set(written "${CMAKE_MATCH_1}")
            include_reason("${base}" "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
            if(reason)
                set(caught "includes ${written}, ${reason}")
                set(why "${reason}")
                break()
            endif()
        else()
            # A macro's include, or #include_next, could name anything.
            string(STRIP "${line}" line)
            set(caught "has \"${line}\", an include this check cannot read")
            set(why "an include this check cannot read")
            break()
        endif()
    endforeach()
    get_filename_component(base_name "${file}" NAME)
    if(FIXTURES AND base_name MATCHES "^bad_")
        file(STRINGS "${file}" expected REGEX "^// Refused as: ")
        string(REGEX REPLACE "^// Refused as: " "" expected "${expected}")
        if(NOT caught)
            list(APPEND failures "${name}: not caught")
        elseif(expected AND NOT why STREQUAL expected)
            list(APPEND failures "${name}: ${caught}, not ${expected}")
        endif()
    elseif(caught)
        list(APPEND failures "${name} ${caught}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " listed)
    if(FIXTURES)
        message(FATAL_ERROR "The include check misjudges its fixtures:\n  ${listed}")
    endif()
    message(FATAL_ERROR "The logic includes only the standard library, Qt Core and its own headers:\n  ${listed}")
endif()
list(LENGTH files count)
if(FIXTURES)
    message(STATUS "${count} fixtures: each bad_* file caught, no good_*")
else()
    message(STATUS "${count} files checked: each includes only the standard library, Qt Core and the logic's own headers")
endif()
