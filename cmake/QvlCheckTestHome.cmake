# cmake -DHOMES=<dir> -P QvlCheckTestHome.cmake, run as a test: the test's home and XDG folders are
# its own, inside HOMES, never those of whoever runs the tests; the runtime folder is private.
foreach(_var HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR)
    set(_dir "$ENV{${_var}}")
    string(FIND "${_dir}" "${HOMES}/" _at)
    if(NOT _at EQUAL 0 OR NOT IS_DIRECTORY "${_dir}")
        message(FATAL_ERROR "${_var}='${_dir}' is not a folder of this test under ${HOMES}")
    endif()
endforeach()
execute_process(COMMAND stat -c %a "$ENV{XDG_RUNTIME_DIR}" OUTPUT_VARIABLE _mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _mode STREQUAL "700")
    message(FATAL_ERROR "XDG_RUNTIME_DIR has mode ${_mode}, not 700")
endif()
