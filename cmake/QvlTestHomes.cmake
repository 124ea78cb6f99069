# cmake -DROOT=<dir> -DNAMES=<file> -P QvlTestHomes.cmake: a fresh home for every test named in NAMES
# (one a line) under ROOT, each with the XDG folders the tests are given; the runtime folder is
# private (0700), as the XDG rules ask. Without NAMES, ROOT is only removed.
file(REMOVE_RECURSE "${ROOT}")
if(NOT NAMES)
    return()
endif()
file(STRINGS "${NAMES}" _names)
foreach(_name IN LISTS _names)
    foreach(_sub home config data cache)
        file(MAKE_DIRECTORY "${ROOT}/${_name}/${_sub}")
    endforeach()
    file(MAKE_DIRECTORY "${ROOT}/${_name}/runtime")
    file(CHMOD "${ROOT}/${_name}/runtime" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
