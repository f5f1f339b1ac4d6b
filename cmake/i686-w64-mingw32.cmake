# Cross-builds the 32-bit Windows programs with Debian's mingw-w64 compiler:
#   cmake -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
# When wine is installed, ctest and test discovery run the .exe files under it, through
# wine-run.sh, which makes again a run that wine itself spoils.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(SEARCHBENCH_MINGW_TRIPLET i686-w64-mingw32)
# The posix threading variant: GoogleTest's headers need std::mutex, which the win32 variant
# of this compiler lacks. The C compiler is for GoogleTest's project, which enables C too.
foreach(language_and_driver IN ITEMS "CXX;g++" "C;gcc")
  list(GET language_and_driver 0 language)
  list(GET language_and_driver 1 driver)
  find_program(SEARCHBENCH_MINGW_${language}
    NAMES ${SEARCHBENCH_MINGW_TRIPLET}-${driver}-posix ${SEARCHBENCH_MINGW_TRIPLET}-${driver}-win32
          ${SEARCHBENCH_MINGW_TRIPLET}-${driver}
    REQUIRED)
  set(CMAKE_${language}_COMPILER ${SEARCHBENCH_MINGW_${language}})
endforeach()
find_program(CMAKE_RC_COMPILER ${SEARCHBENCH_MINGW_TRIPLET}-windres)

# Headers, libraries and packages from the cross sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SEARCHBENCH_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's runtime and its threading library linked in, so the programs need no DLL
# beyond the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(SEARCHBENCH_WINE wine)
if(SEARCHBENCH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
