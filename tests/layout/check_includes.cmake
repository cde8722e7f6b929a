cmake_minimum_required(VERSION 3.25)

# Fails when a folder under src/ is not one of the libraries below, when a file
# under src/ includes a header of a library above its own, when a file under src/
# outside src/platform/ includes an operating-system or C library header, or when a
# file of the program includes a header kept for the simulators and tests.
#
#   cmake -DSOURCE_DIR=<repo> -P check_includes.cmake

# Each library and the libraries it may include from (besides its own folder).
set(allowed_platform "")
set(allowed_params platform)
set(allowed_serial platform params)
set(allowed_net platform)
set(allowed_rooms platform params serial)
set(allowed_cashier platform net params rooms)
set(allowed_core platform params serial net rooms cashier)
set(libraries platform params serial net rooms cashier core)

# Outside src/platform/, headers in angle brackets are the C++ standard library's
# (which have no ".h") and Qt's (lowercase "q...h" besides the class headers):
# any other "<....h>" is an operating-system or C library interface.
set(os_header_pattern "^#include <[^>]+\\.h>")
set(toolkit_header_pattern "^#include <q[a-z_]+\\.h>")

# Headers of src/ that the program never includes: what they declare is built into
# libraries of their own, for the simulators of tools/ and for the tests.
set(not_for_the_program "platform/serial_line_end.h")

set(faults "")
file(GLOB_RECURSE files "${SOURCE_DIR}/src/*")
foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    string(REGEX MATCH "^src/([^/]+)/" folder "${shown}")
    set(library "${CMAKE_MATCH_1}")
    if(NOT library IN_LIST libraries)
        list(APPEND faults "${shown}: src/${library}/ is not on the map of libraries")
        continue()
    endif()
    if(NOT shown MATCHES "\\.(h|cpp)$")
        continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^#include ")
    foreach(line IN LISTS includes)
        if(line MATCHES "^#include \"([a-z_]+/[a-z_]+)\\.h\"")
            set(header "${CMAKE_MATCH_1}")
            if("${header}.h" IN_LIST not_for_the_program
               AND NOT shown MATCHES "^src/${header}\\.(h|cpp)$")
                list(APPEND faults "${shown}: ${header}.h is for the simulators and tests only")
            endif()
        endif()
        if(line MATCHES "^#include \"([a-z_]+)/")
            set(target "${CMAKE_MATCH_1}")
            if(NOT target STREQUAL library AND NOT target IN_LIST allowed_${library})
                list(APPEND faults "${shown}: ${library} may not include ${target}/ (${line})")
            endif()
        elseif(NOT library STREQUAL "platform" AND line MATCHES "${os_header_pattern}"
               AND NOT line MATCHES "${toolkit_header_pattern}")
            list(APPEND faults "${shown}: only src/platform/ includes OS headers (${line})")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" report)
    message(FATAL_ERROR "Includes that point the wrong way:\n${report}")
endif()
list(LENGTH libraries count)
message(STATUS "Includes of ${count} libraries point one way")
