# Every test runs in a home of its own: HOME and the XDG folders point into
# <build>/test-homes/<test>/, made fresh before the run (fixture qvl_test_homes) and removed after it,
# so that no suite can read or change the settings, passwords or data of whoever runs the tests. The
# tests of a folder get it at the end of that folder's CMakeLists.txt, whichever way they were added.
set(QVL_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
set_property(GLOBAL PROPERTY QVL_TEST_NAMES "")

function(_qvl_isolate_folder_tests)
    get_property(_tests DIRECTORY PROPERTY TESTS)
    foreach(t ${_tests})
        if(t MATCHES "^qvl_test_homes")
            continue()
        endif()
        set(h ${QVL_TEST_HOMES}/${t})
        set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
                     "HOME=${h}/home" "XDG_CONFIG_HOME=${h}/config" "XDG_DATA_HOME=${h}/data"
                     "XDG_CACHE_HOME=${h}/cache" "XDG_RUNTIME_DIR=${h}/runtime")
        set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED qvl_test_homes)
        set_property(GLOBAL APPEND PROPERTY QVL_TEST_NAMES ${t})
        get_property(_labels TEST ${t} PROPERTY LABELS)
        if("sanitize" IN_LIST _labels AND TARGET ${t})
            set_property(GLOBAL APPEND PROPERTY QVL_SANITIZE_TARGETS ${t})
        endif()
    endforeach()
endfunction()

# qvl_isolate_tests(): the tests of this folder get their own homes. The helpers below call it; a folder
# that adds tests with plain add_test calls it itself.
function(qvl_isolate_tests)
    get_property(_done DIRECTORY PROPERTY QVL_TESTS_ISOLATED)
    if(NOT _done)
        set_property(DIRECTORY PROPERTY QVL_TESTS_ISOLATED TRUE)
        cmake_language(DEFER CALL _qvl_isolate_folder_tests)
    endif()
endfunction()

# Stops the configuration when a test of DIR or a folder below it would run in the real home (added
# by plain add_test in a folder that uses none of the helpers below).
function(_qvl_check_isolated dir names)
    get_property(_tests DIRECTORY ${dir} PROPERTY TESTS)
    foreach(t ${_tests})
        if(NOT t IN_LIST names AND NOT t MATCHES "^qvl_test_homes")
            message(FATAL_ERROR "Test ${t} in ${dir} has no home of its own: add it with qvl_add_tests, "
                                "or call qvl_isolate_tests() in that folder's CMakeLists.txt")
        endif()
    endforeach()
    get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${_subs})
        _qvl_check_isolated(${sub} "${names}")
    endforeach()
endfunction()

# At the end of the top folder, after every other: the fixture that makes and removes the homes, a
# test that checks the environment every test gets, and the target sanitize_tests, which builds only
# the suites labelled "sanitize" (and what they need) for the sanitizer pass.
function(_qvl_test_homes_fixture)
    add_test(NAME qvl_test_home_isolated COMMAND ${CMAKE_COMMAND} -DHOMES=${QVL_TEST_HOMES}
             -P ${CMAKE_SOURCE_DIR}/cmake/QvlCheckTestHome.cmake)
    _qvl_isolate_folder_tests()
    get_property(_names GLOBAL PROPERTY QVL_TEST_NAMES)
    list(REMOVE_DUPLICATES _names)
    _qvl_check_isolated(${CMAKE_SOURCE_DIR} "${_names}")
    string(REPLACE ";" "\n" _lines "${_names}")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-homes.txt CONTENT "${_lines}\n")
    add_test(NAME qvl_test_homes_setup COMMAND ${CMAKE_COMMAND} -DROOT=${QVL_TEST_HOMES}
             -DNAMES=${CMAKE_BINARY_DIR}/test-homes.txt -P ${CMAKE_SOURCE_DIR}/cmake/QvlTestHomes.cmake)
    add_test(NAME qvl_test_homes_cleanup COMMAND ${CMAKE_COMMAND} -DROOT=${QVL_TEST_HOMES}
             -P ${CMAKE_SOURCE_DIR}/cmake/QvlTestHomes.cmake)
    set_tests_properties(qvl_test_homes_setup PROPERTIES FIXTURES_SETUP qvl_test_homes)
    set_tests_properties(qvl_test_homes_cleanup PROPERTIES FIXTURES_CLEANUP qvl_test_homes)
    add_custom_target(sanitize_tests)
    get_property(_targets GLOBAL PROPERTY QVL_SANITIZE_TARGETS)
    if(_targets)
        add_dependencies(sanitize_tests ${_targets})
    endif()
endfunction()
cmake_language(DEFER CALL _qvl_test_homes_fixture)

# Test code compiles without optimisation (the code under test keeps the build's own) and with one
# precompiled header of the Qt modules, made once for every suite and test support library. A
# precompiled header serves only code compiled with the same macros and flags, so every test target
# links the same Qt modules through qvl_test_qt.
add_library(qvl_test_qt INTERFACE)
target_link_libraries(qvl_test_qt INTERFACE Qt5::Test Qt5::Core Qt5::Concurrent Qt5::Gui Qt5::Widgets
                      Qt5::Network Qt5::Qml Qt5::Quick Qt5::QuickControls2 Qt5::Multimedia)
add_library(qvl_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/qvl_test_pch.cpp)
target_link_libraries(qvl_test_pch PRIVATE qvl_test_qt)
target_compile_options(qvl_test_pch PRIVATE -O0)
target_precompile_headers(qvl_test_pch PRIVATE <QtTest/QtTest> <QtWidgets/QtWidgets> <QtNetwork/QtNetwork>
                          <QtQml/QtQml> <QtQuick/QtQuick>)

# qvl_test_code(<target>): <target> is test code (a suite, or a library or tool only tests use).
function(qvl_test_code target)
    target_link_libraries(${target} PRIVATE qvl_test_qt)
    target_compile_options(${target} PRIVATE -O0)
    target_precompile_headers(${target} REUSE_FROM qvl_test_pch)
endfunction()

# qvl_sanitize_gui(<suites...> [QUICK <suites...>]): the suites run under the sanitizers too (label
# "sanitize"), with Qt's own GUI leaks suppressed (window/tests/lsan-qt-gui.supp). The allocating
# frame, which frame pointers give, is all the platform's suppressions need. The QUICK suites draw
# Quick pages, whose scene graph suppressions name frames deeper in Qt's own code: their stacks are
# unwound in full on every allocation, which costs several times the run.
function(qvl_sanitize_gui)
    cmake_parse_arguments(G "" "" "QUICK" ${ARGN})
    set(_supp suppressions=${CMAKE_SOURCE_DIR}/window/tests/lsan-qt-gui.supp)
    foreach(suite ${G_UNPARSED_ARGUMENTS} ${G_QUICK})
        get_property(_labels TEST ${suite} PROPERTY LABELS)
        if(NOT "sanitize" IN_LIST _labels)
            set_property(TEST ${suite} APPEND PROPERTY LABELS sanitize)
        endif()
        if(suite IN_LIST G_QUICK)
            set_property(TEST ${suite} APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=fast_unwind_on_malloc=0:${_supp}")
        else()
            set_property(TEST ${suite} APPEND PROPERTY ENVIRONMENT "LSAN_OPTIONS=${_supp}")
        endif()
    endforeach()
endfunction()

# qvl_add_tests(DIR <dir> LIBS <libs...> [LABELS <labels...>] [EXTRA_SOURCES <files...>])
# Every tst_*.cpp in DIR becomes one QtTest executable registered with CTest.
function(qvl_add_tests)
    qvl_isolate_tests()
    cmake_parse_arguments(T "" "DIR" "LIBS;LABELS;EXTRA_SOURCES" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${T_DIR}/tst_*.cpp)
    foreach(src ${_tests})
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src} ${T_EXTRA_SOURCES})
        target_link_libraries(${name} PRIVATE ${T_LIBS})
        qvl_test_code(${name})
        target_include_directories(${name} PRIVATE ${T_DIR})
        add_test(NAME ${name} COMMAND ${name})
        # Sounds go to GStreamer's fake sink: no test needs an audio device. ctest's time-out, not
        # QtTest's five-minute watchdog, bounds a suite that a busy machine slows down.
        set_tests_properties(${name} PROPERTIES
            LABELS "${T_LABELS}"
            TIMEOUT 600
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QT_GSTREAMER_PLAYBIN_AUDIOSINK=fakesink;QVL_SOURCE_DIR=${CMAKE_SOURCE_DIR};QVL_BINARY_DIR=${CMAKE_BINARY_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;QTEST_FUNCTION_TIMEOUT=570000")
    endforeach()
endfunction()

# qvl_add_benchmark(<name> <sources...> LIBS <libs...>): only with QVL_BENCHMARKS.
function(qvl_add_benchmark name)
    qvl_isolate_tests()
    cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
    if(QVL_BENCHMARKS)
        add_executable(${name} ${B_UNPARSED_ARGUMENTS})
        target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
    endif()
endfunction()

# qvl_add_fuzzer(<name> SOURCE <file> CORPUS <dir> LIBS <libs...>)
# The source defines LLVMFuzzerTestOneInput. With QVL_FUZZ it is a libFuzzer binary whose
# CTest entry (label "fuzz") runs a bounded fuzz session over the corpus; otherwise a small
# driver replays every seed file as an ordinary test.
function(qvl_add_fuzzer name)
    qvl_isolate_tests()
    cmake_parse_arguments(F "" "SOURCE;CORPUS;SECONDS" "LIBS" ${ARGN})
    if(NOT F_SECONDS)
        set(F_SECONDS 60)
    endif()
    if(QVL_FUZZ)
        add_executable(${name} ${F_SOURCE})
        target_link_libraries(${name} PRIVATE ${F_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        add_dependencies(fuzzers ${name})
        file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}-work)
        add_test(NAME ${name}
                 COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 -timeout=10
                         ${CMAKE_CURRENT_BINARY_DIR}/${name}-work ${F_CORPUS})
        set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
    else()
        add_executable(${name}_replay ${F_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
        target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
        add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
        set_tests_properties(${name}_replay PROPERTIES LABELS "sanitize;fuzz-replay")
    endif()
endfunction()
