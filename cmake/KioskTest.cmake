# kiosk_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>]
#                [FUNCTIONS <test functions...>])
# One small Qt Test program per module; it links the already compiled libraries, never their sources.
# FUNCTIONS makes each named test function a test of its own, <name>.<function>, so that a long
# program's parts run side by side; TIMEOUT is then each part's.
#
# kiosk_test_headers(<name> LIBS <targets...> HEADERS <headers...>)
# The headers that the tests of a folder all include, parsed once into a precompiled header which
# the tests that kiosk_add_test makes below that folder take: <QTest> and the JSON library are half
# of a test's compile. GCC takes it only where the compile line defines what it defined, so LIBS are
# the libraries that every one of those tests links. The folder's own headers are named in angle
# brackets, which keeps the checkout's path out of the generated file and the compiler cache's hash.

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
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests" AUTOMOC OFF)
    # moc reads the test class from <name>.cpp alone. Given the target's include paths, as AUTOMOC
    # gives them, it reads every header the test includes for macros that a test class never uses:
    # 1.5 s a program instead of 0.05 s, for the same output.
    set(moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
    qt_generate_moc(${name}.cpp ${moc_dir}/${name}.moc)
    target_sources(${name} PRIVATE ${moc_dir}/${name}.moc)
    target_include_directories(${name} PRIVATE ${moc_dir})
    if(KIOSK_TEST_HEADERS)
        target_precompile_headers(${name} REUSE_FROM ${KIOSK_TEST_HEADERS})
    endif()
    set(tests ${name})
    if(ARG_FUNCTIONS)
        list(TRANSFORM ARG_FUNCTIONS PREPEND "${name}." OUTPUT_VARIABLE tests)
        foreach(function IN LISTS ARG_FUNCTIONS)
            add_test(NAME ${name}.${function} COMMAND ${name} ${function})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    # A loaded 2-core machine, three tests a core, takes several times a test's quiet time: the
    # storage kill test, the menu cache's runs and the hostile replies' parsing took over 120 s there.
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${tests} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIOSK_BIN_DIR=${KIOSK_BIN_DIR};KIOSK_SOURCE_DIR=${CMAKE_SOURCE_DIR};QT_LOGGING_RULES=qt.qpa.*=false;XDG_RUNTIME_DIR=${KIOSK_TEST_RUNTIME_DIR};XDG_CACHE_HOME=${KIOSK_TEST_CACHE_DIR}")
endfunction()

function(kiosk_test_headers name)
    cmake_parse_arguments(ARG "" "" "LIBS;HEADERS" ${ARGN})
    # A precompiled header is made for a target with a source of its own; this one has nothing else.
    file(CONFIGURE OUTPUT ${name}.cpp CONTENT "")
    add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
    set(KIOSK_TEST_HEADERS ${name} PARENT_SCOPE)
endfunction()
