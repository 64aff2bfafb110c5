# tovan_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [NEEDS_CERTS] [NEEDS_PROSODY])
#
# One GoogleTest program, registered as one CTest test. Every program shares the test main, which
# runs Qt offscreen and gives the process private per-user folders.
function(tovan_add_test name)
    cmake_parse_arguments(T "NEEDS_CERTS;NEEDS_PROSODY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(TOVAN_TSAN)
        # Child processes under clang 14's ThreadSanitizer (see the file).
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TsanClone.cpp)
    endif()
    target_link_libraries(${name} PRIVATE tovan_test_support ${T_LIBS})
    tovan_precompile(${name} TESTS)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # Programs that start no server are unit tests (label unit): the sanitizer build runs every
    # one of them, and nothing else.
    if(NOT "integration" IN_LIST T_LABELS)
        list(APPEND T_LABELS unit)
        set_property(GLOBAL APPEND PROPERTY TOVAN_UNIT_TESTS ${name})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
    if(T_NEEDS_CERTS)
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED test_certs)
    endif()
endfunction()
