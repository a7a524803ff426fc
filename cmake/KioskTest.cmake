# kiosk_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>]
#                [FUNCTIONS <test functions...>])
# One small Qt Test program per module; it links the already compiled libraries, never their sources.
# FUNCTIONS makes each named test function a test of its own, <name>.<function>, so that a long
# program's parts run side by side; TIMEOUT is then each part's.

# The private runtime folder a desktop session gives a program: without one Qt warns on every start.
set(KIOSK_TEST_RUNTIME_DIR ${CMAKE_BINARY_DIR}/test-runtime)
# What the programs cache (the kiosk's pictures) stays in the build folder, out of the user's own.
set(KIOSK_TEST_CACHE_DIR ${CMAKE_BINARY_DIR}/test-cache)
file(MAKE_DIRECTORY ${KIOSK_TEST_RUNTIME_DIR})
file(CHMOD ${KIOSK_TEST_RUNTIME_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(kiosk_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;FUNCTIONS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    set(tests ${name})
    if(ARG_FUNCTIONS)
        list(TRANSFORM ARG_FUNCTIONS PREPEND "${name}." OUTPUT_VARIABLE tests)
        foreach(function IN LISTS ARG_FUNCTIONS)
            add_test(NAME ${name}.${function} COMMAND ${name} ${function})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${tests} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIOSK_BIN_DIR=${KIOSK_BIN_DIR};KIOSK_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_LOGGING_RULES=qt.qpa.*=false;XDG_RUNTIME_DIR=${KIOSK_TEST_RUNTIME_DIR};XDG_CACHE_HOME=${KIOSK_TEST_CACHE_DIR}")
endfunction()
