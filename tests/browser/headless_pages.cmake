# The headless run's pages (headless_pages.cpp): the script's whole run on the simulated platform,
# printing the pages the page must show and the run's numbers. One definition for the desktop's
# build, whose browser tests compare the page with it (tests/browser/CMakeLists.txt), and for
# the page's builds, where node runs it as WebAssembly (page/CMakeLists.txt) and
# test_same_numbers.py compares its numbers with the desktop's.
add_executable(headless_pages ${CMAKE_CURRENT_LIST_DIR}/headless_pages.cpp)
runtime_target_options(headless_pages)
target_link_libraries(headless_pages PRIVATE app_script runtime_core platform_simulated)
if(EMSCRIPTEN)
    target_link_options(headless_pages PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
                        -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432)
    if(RUNTIME_WEB_THREADS)
        target_link_options(headless_pages PRIVATE -Wno-pthreads-mem-growth)
    endif()
    # The browser tests look for it at the top of each page build's folder.
    set_target_properties(headless_pages PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
endif()
