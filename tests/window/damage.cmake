# Partial presentation under Xvfb (included by CMakeLists.txt): the probe that animates like
# the demonstration and stops at random moments, the tool that measures what each drawing
# covers, and the test run once more under a window manager of another make. test_damage.py itself is picked up with the other test_*.py.
add_executable(animation_probe ${CMAKE_CURRENT_LIST_DIR}/animation_probe.cpp)
runtime_target_options(animation_probe)
target_link_libraries(animation_probe PRIVATE runtime_window)

# How much of the window each drawing covers, through the X server's damage reports.
add_executable(damage_area ${CMAKE_CURRENT_LIST_DIR}/damage_area.cpp)
runtime_target_options(damage_area)
target_link_libraries(damage_area PRIVATE X11::X11 X11::Xdamage)

add_python_test(window.test_damage.icewm
                ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_damage.py
                --build-dir ${PROJECT_BINARY_DIR} --window-manager icewm)
set_tests_properties(window.test_damage.icewm PROPERTIES LABELS window TIMEOUT 900
                                                         RUN_SERIAL TRUE)
