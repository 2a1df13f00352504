# The rules every target of this project is compiled under, wherever the project is
# built (top level or inside another project).
#
# Every result is single precision in a fixed order of operations: no contraction into
# fused multiply-add and no value-changing optimisation. Diagnostics name the calling
# place relative to the source tree, and no binary or its debug information names the
# source or the build directory, so builds in different directories are identical.
function(textrec_build_rules)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE
      -ffp-contract=off -fno-fast-math
      -Wall -Wextra -Wconversion -Wshadow -Wpedantic
      -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
  endforeach()
endfunction()

# The same rules for every target defined from here on in the calling directory and
# the directories it adds later (tests, benchmarks).
function(textrec_directory_build_rules)
  add_compile_options(
    -ffp-contract=off -fno-fast-math
    -Wall -Wextra -Wconversion -Wshadow -Wpedantic
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endfunction()
