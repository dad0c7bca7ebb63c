# zeb_add_test(NAME SOURCES src... [LIBRARIES lib...] LABELS unit|integration|e2e
#              [NEEDS_X] [TIMEOUT seconds] [ARGS arg...])
#
# Adds a QtTest executable and registers it with CTest. Every run gets a fresh
# home (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR)
# through cmake/zeb-test-env, so tests never see the user's files or each other's.
# Tests run on the offscreen platform; NEEDS_X tests get the label "x11" and run on
# xcb under the Xvfb that scripts/test starts.
function(zeb_add_test name)
    cmake_parse_arguments(T "NEEDS_X" "TIMEOUT" "SOURCES;LIBRARIES;LABELS;ARGS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBRARIES})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    set(labels ${T_LABELS})
    if(T_NEEDS_X)
        list(APPEND labels x11)
        set(platform xcb)
    else()
        set(platform offscreen)
    endif()
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/cmake/zeb-test-env $<TARGET_FILE:${name}> ${T_ARGS})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${labels}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};ZEB_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZEB_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(T_NEEDS_X)
        # One display, one window manager: X tests take turns.
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x11_display)
    endif()
endfunction()
