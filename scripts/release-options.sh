# The CMake options of the optimised build that scripts/run.sh ships; scripts/test.sh builds and
# tests the same (with the tests on). Sourced by both.
# shellcheck disable=SC2034  # used by the scripts that source it
kelto_release_options=(-DCMAKE_BUILD_TYPE=Release -DKELTO_SANITIZE=OFF -DKELTO_BUILD_APP=ON
                       -DKELTO_BUILD_BENCH=OFF -DKELTO_BUILD_FUZZ=OFF)
