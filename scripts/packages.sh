# Debian packages, sourced by the scripts.
# What the program needs to build and run.
RUN_PACKAGES=(cmake make g++ pkg-config freeglut3-dev libglew-dev libglu1-mesa-dev libsdl2-dev
              libx11-dev libx11-xcb-dev libxkbcommon-dev libxkbcommon-x11-dev xkb-data
              libgl1-mesa-dri libglx-mesa0)
# What the tests add: the test libraries, the formatter, a virtual display, window managers (two
# stacking ones, a tiling one, and GNOME's compositor with its Xwayland and a session bus), the
# tools that type keys, read window sizes, close windows and take screenshots, and the checkers
# of the package, its menu entry, metainfo file and manual page, and pyflakes for the Python.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format python3 xvfb xauth
               openbox icewm i3-wm mutter xwayland dbus-daemon xdotool x11-utils x11-apps
               x11-xserver-utils wmctrl libxdamage-dev lintian desktop-file-utils appstream
               man-db libxtst-dev python3-pyflakes)
# The JavaScript linter (ESLint) comes from the npm registry through Debian's npm, unless npm
# is there already: a Node.js from outside Debian brings its own npm, and Debian's would
# conflict with it.
command -v npm >/dev/null || TEST_PACKAGES+=(npm)
# What scripts/package adds: CPack's DEB generator reads the program's shared libraries with
# file and dpkg-shlibdeps.
PACKAGE_PACKAGES=(dpkg-dev file)
# What scripts/test adds for the fuzz targets: clang, whose libFuzzer drives them.
FUZZ_PACKAGES=(clang)
# What the web page needs to build (scripts/web, and scripts/test for the browser tests):
# emscripten compiles to WebAssembly offline; its JavaScript optimiser needs Debian's acorn.
WEB_PACKAGES=(emscripten node-acorn)
# What the browser tests add: the three engines (Chromium through its DevTools protocol, with
# the protocol's websocket for Debian's python3; Firefox ESR through Marionette; WebKit's
# MiniBrowser through WebKitWebDriver, under Xvfb).
BROWSER_TEST_PACKAGES=(chromium python3-websocket firefox-esr webkit2gtk-driver)
# What scripts/record adds.
RECORD_PACKAGES=(ffmpeg)
