# Debian packages, sourced by the scripts.
# What the program needs to build and run.
RUN_PACKAGES=(cmake make g++ pkg-config freeglut3-dev libglew-dev libglu1-mesa-dev libsdl2-dev
              libx11-dev libgl1-mesa-dri libglx-mesa0)
# What the tests add: the test libraries, the formatter, a virtual display, a window manager,
# and the tools that type keys, read window sizes, close windows and take screenshots.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format python3 xvfb xauth
               openbox icewm xdotool x11-utils x11-apps wmctrl)
# What scripts/record adds.
RECORD_PACKAGES=(ffmpeg)
