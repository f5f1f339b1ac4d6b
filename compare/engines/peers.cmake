# The search libraries the comparison sets beside its engines, each where this machine has it:
# the Rust memchr crate, built offline from Debian's registry into the small static library of
# memchr_crate/, and Hyperscan. A missing one is said in one line and left out of the table.

# Debian's cargo and the rustc beside it, never a toolchain of the user's own (~/.cargo/bin,
# which comes first on many paths): the library is built the same way on every machine.
find_program(SEARCHBENCH_CARGO cargo PATHS /usr/bin NO_DEFAULT_PATH
             DOC "cargo that builds the memchr crate (Debian: cargo)")
set(SEARCHBENCH_CARGO_REGISTRY /usr/share/cargo/registry CACHE PATH
    "the folder of Rust crates cargo builds from, offline (Debian: librust-memchr-dev)")
set(memchr_crate_missing "")
if(SEARCHBENCH_CARGO)
  get_filename_component(cargo_folder "${SEARCHBENCH_CARGO}" DIRECTORY)
  find_program(SEARCHBENCH_RUSTC rustc PATHS "${cargo_folder}" NO_DEFAULT_PATH
               DOC "rustc beside that cargo (Debian: rustc)")
  if(NOT SEARCHBENCH_RUSTC)
    set(memchr_crate_missing "no rustc beside ${SEARCHBENCH_CARGO} (Debian: rustc)")
  endif()
else()
  set(memchr_crate_missing "no cargo (Debian: cargo rustc)")
endif()
# Cargo.lock pins the version and its checksum, which cargo holds the registry's copy to.
if(NOT memchr_crate_missing AND NOT EXISTS "${SEARCHBENCH_CARGO_REGISTRY}/memchr-2.5.0/Cargo.toml")
  set(memchr_crate_missing
      "no memchr 2.5.0 in ${SEARCHBENCH_CARGO_REGISTRY} (Debian: librust-memchr-dev)")
endif()

if(memchr_crate_missing)
  message(STATUS "The engines compared go without the memchr crate: ${memchr_crate_missing}")
else()
  set(crate ${CMAKE_CURRENT_SOURCE_DIR}/engines/memchr_crate)
  set(cargo_home ${CMAKE_CURRENT_BINARY_DIR}/cargo-home)
  set(cargo_target ${CMAKE_CURRENT_BINARY_DIR}/cargo-target)
  set(memchr_library ${cargo_target}/release/libsearchbench_memchr.a)
  # A home of the build's own, so that no configuration or registry of the user's is read.
  file(WRITE ${cargo_home}/config.toml
       "[source.crates-io]\nreplace-with = \"debian\"\n"
       "[source.debian]\ndirectory = \"${SEARCHBENCH_CARGO_REGISTRY}\"\n"
       "[net]\noffline = true\n")
  add_custom_command(
    OUTPUT ${memchr_library}
    COMMAND ${CMAKE_COMMAND} -E env CARGO_HOME=${cargo_home} RUSTC=${SEARCHBENCH_RUSTC}
            ${SEARCHBENCH_CARGO} build --quiet --release --locked --offline
            --manifest-path ${crate}/Cargo.toml --target-dir ${cargo_target}
    DEPENDS ${crate}/Cargo.toml ${crate}/Cargo.lock ${crate}/src/lib.rs
    COMMENT "Building the memchr crate's C ABI with cargo"
    VERBATIM)
  add_custom_target(sb_memchr_crate_build DEPENDS ${memchr_library})
  add_library(sb_memchr_crate INTERFACE)
  add_dependencies(sb_memchr_crate sb_memchr_crate_build)
  # What a Rust static library with the standard library needs of the C library on Linux.
  find_package(Threads REQUIRED)
  target_link_libraries(sb_memchr_crate INTERFACE ${memchr_library} Threads::Threads
                                                  ${CMAKE_DL_LIBS} m rt util)
  target_compile_definitions(sb_memchr_crate INTERFACE SEARCHBENCH_MEMCHR_CRATE)
endif()

find_path(SEARCHBENCH_HYPERSCAN_INCLUDE hs/hs.h DOC "Hyperscan's headers (Debian: libhyperscan-dev)")
find_library(SEARCHBENCH_HYPERSCAN_LIBRARY hs DOC "Hyperscan (Debian: libhyperscan-dev)")
if(SEARCHBENCH_HYPERSCAN_INCLUDE AND SEARCHBENCH_HYPERSCAN_LIBRARY)
  add_library(sb_hyperscan STATIC engines/hyperscan.cpp)
  target_include_directories(sb_hyperscan PUBLIC ${PROJECT_SOURCE_DIR})
  target_include_directories(sb_hyperscan SYSTEM PUBLIC ${SEARCHBENCH_HYPERSCAN_INCLUDE})
  target_link_libraries(sb_hyperscan PUBLIC ${SEARCHBENCH_HYPERSCAN_LIBRARY})
  target_compile_definitions(sb_hyperscan PUBLIC SEARCHBENCH_HYPERSCAN)
else()
  message(STATUS "The engines compared go without Hyperscan: no hs/hs.h and libhs "
                 "(Debian: libhyperscan-dev)")
endif()
