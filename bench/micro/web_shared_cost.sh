#!/usr/bin/env bash
# What atomic accesses to the shared page would cost the page: the trail's set_pixel and frame
# production on a 640 x 480 page (unchanged, one pixel changed, a palette change), compiled to
# WebAssembly twice, with the page's plain accesses and with relaxed atomic ones
# (RUNTIME_PAGE_ATOMICS), and run by node in turns, three rounds each.
#
#   bench/micro/web_shared_cost.sh [BUILD_DIR]     (default build/web-shared-cost)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/web-shared-cost}
export NODE_PATH=/usr/share/nodejs
sources=$(cd "$root" && ls runtime/base/*.cpp runtime/input/*.cpp runtime/screen/*.cpp \
    runtime/text/*.cpp runtime/display/*.cpp runtime/control/*.cpp \
    runtime/platform/simulated_platform.cpp runtime/platform/division_trap_posix.cpp \
    app/script.cpp bench/micro/web_shared_cost.cpp)

build() {  # variant, compiler flags
    local dir=$out/$1
    mkdir -p "$dir"
    for source in $sources; do echo "$source"; done |
        (cd "$root" && xargs -P"$(nproc)" -I{} sh -c \
            "em++ -std=c++20 -O2 -pthread $2 -I. -c {} -o '$dir'/\$(echo {} | tr / _).o")
    em++ -O2 -pthread "$dir"/*.o -o "$dir/cost.js" -sENVIRONMENT=node -sEXIT_RUNTIME=1 \
        -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -Wno-pthreads-mem-growth
}

build plain ""
build atomic "-DRUNTIME_PAGE_ATOMICS=1"
# node 18 and later bring a fetch that the generated loader mistakes for a browser's.
for round in 1 2; do
    for variant in plain atomic; do
        node --no-experimental-fetch "$out/$variant/cost.js" | sed "s/^/$variant: /"
    done
done
