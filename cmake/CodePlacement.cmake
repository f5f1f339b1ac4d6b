# Where a routine's code falls on the 64-byte grid of instruction fetch moves its figure: the
# same InstrCi object code costs about 6000 ticks a call with its entry at 16 (mod 64) and
# 4030 to 4380 at 0, 32 or 48. Left to the linker, that depends on whatever is linked before.
# So every entry and the loop heads of a measured library start on a 64-byte boundary.
option(SEARCHBENCH_ALIGN_CODE "Start each search routine and its loops on 64 bytes" ON)

# For bench/placement.sh: that many no-ops between each routine's alignment and its entry
# label move every entry off the grid, while the loops keep their own alignment.
set(SEARCHBENCH_CODE_SHIFT 0 CACHE STRING
    "Bytes (0 to 63) by which every search routine's entry is moved, to measure placement")
if(NOT SEARCHBENCH_CODE_SHIFT MATCHES "^[0-9]+$" OR SEARCHBENCH_CODE_SHIFT GREATER 63)
  message(FATAL_ERROR "SEARCHBENCH_CODE_SHIFT must be a number of bytes from 0 to 63")
endif()

# Places the code of a library whose routines are measured as the settings above say.
function(searchbench_place_code target)
  if(SEARCHBENCH_ALIGN_CODE)
    target_compile_options(${target} PRIVATE -falign-functions=64 -falign-loops=64)
    # GCC aligns only a loop its static estimate expects to run 4 times or more per entry;
    # that left InStringL's outer loop, a page check per candidate, moving with the entry (7%
    # apart across four placements). Clang aligns every loop head as it is.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE --param=align-loop-iterations=1)
    endif()
  endif()
  if(SEARCHBENCH_CODE_SHIFT GREATER 0)
    target_compile_options(${target} PRIVATE
      -fpatchable-function-entry=${SEARCHBENCH_CODE_SHIFT},${SEARCHBENCH_CODE_SHIFT})
  endif()
endfunction()
