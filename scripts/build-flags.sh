# The one choice of compiler and flags, read by scripts/build.sh (the client, the local site and the
# normal test build, all in build/) and scripts/test.sh (the sanitizer and fuzz builds).
#
# clang parses the Qt headers in about half of GCC's time, and lld links faster than ld. The normal
# build is optimised (-O2) with line tables only (-g1): enough for a crash's stack trace with file
# and line, and much less to write and link than full debug information.
# shellcheck shell=bash disable=SC2034 # the arrays are used by the scripts that read this file
qvl_clang_lld=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
               -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
qvl_release=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
             "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
