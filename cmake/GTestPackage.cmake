# GoogleTest for the tests: the installed package where the compiler has one, otherwise built
# here from the sources that Debian's googletest package installs. A cross compiler finds no
# package, and a library built for the host would not link anyway.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(SEARCHBENCH_GTEST_SOURCES /usr/src/googletest CACHE PATH
      "GoogleTest's sources, built when no GTest package is found")
  if(NOT EXISTS ${SEARCHBENCH_GTEST_SOURCES}/CMakeLists.txt)
    message(FATAL_ERROR "No GTest package for this compiler and no GoogleTest sources in "
                        "${SEARCHBENCH_GTEST_SOURCES} (Debian package googletest)")
  endif()

  # A function, so that GoogleTest's options stay out of the caller's scope.
  function(searchbench_build_gtest)
    set(BUILD_GMOCK OFF)
    set(INSTALL_GTEST OFF)
    # GoogleTest uses the Windows threading calls on MinGW and pthreads elsewhere; the tests
    # are single-threaded and need neither.
    set(gtest_disable_pthreads ON)
    add_subdirectory(${SEARCHBENCH_GTEST_SOURCES} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endfunction()
  searchbench_build_gtest()
endif()
