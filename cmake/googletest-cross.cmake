# googletest for the cross build, compiled from Debian's source package (googletest), under the
# names find_package(GTest) gives the native builds.
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "googletest sources for the cross build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
# Not our code: its warnings are not ours to keep at zero. (It names its targets GTest::*.)
foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
endforeach()
include(GoogleTest)
