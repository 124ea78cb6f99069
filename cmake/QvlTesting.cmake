# qvl_add_tests(DIR <dir> LIBS <libs...> [LABELS <labels...>] [EXTRA_SOURCES <files...>])
# Every tst_*.cpp in DIR becomes one QtTest executable registered with CTest.
function(qvl_add_tests)
    cmake_parse_arguments(T "" "DIR" "LIBS;LABELS;EXTRA_SOURCES" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS ${T_DIR}/tst_*.cpp)
    foreach(src ${_tests})
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src} ${T_EXTRA_SOURCES})
        target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
        target_include_directories(${name} PRIVATE ${T_DIR})
        add_test(NAME ${name} COMMAND ${name})
        # Sounds go to GStreamer's fake sink: no test needs an audio device.
        set_tests_properties(${name} PROPERTIES
            LABELS "${T_LABELS}"
            TIMEOUT 600
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;QT_GSTREAMER_PLAYBIN_AUDIOSINK=fakesink;QVL_SOURCE_DIR=${CMAKE_SOURCE_DIR};QVL_BINARY_DIR=${CMAKE_BINARY_DIR};ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endforeach()
endfunction()

# qvl_add_benchmark(<name> <sources...> LIBS <libs...>): only with QVL_BENCHMARKS.
function(qvl_add_benchmark name)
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
