# Runs first at install time, before any file is copied: every file of the installation must
# be replaceable, or creatable in the nearest folder on its way that exists. An install into a
# prefix without write access so stops with one clear message and leaves nothing behind.
# Set by the install rule before it: TRAJECTORY_INSTALLED_FILES, paths under the prefix.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
# A relative prefix or DESTDIR installs below the folder cmake --install runs in, which is
# this script's current binary folder; made absolute, the walk up below ends at / at the
# latest.
cmake_path(ABSOLUTE_PATH prefix BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
foreach(file IN LISTS TRAJECTORY_INSTALLED_FILES)
    set(path "${prefix}/${file}")
    set(checked "")
    if(EXISTS "${path}")
        list(APPEND checked "${path}")
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    while(NOT EXISTS "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    list(APPEND checked "${folder}")
    foreach(item IN LISTS checked)
        execute_process(COMMAND test -w "${item}" RESULT_VARIABLE not_writable)
        if(not_writable)
            message(FATAL_ERROR
                "No write access to ${item}: nothing was installed into ${prefix}. Install "
                "with sudo, or into a folder of your own with --prefix (for example "
                "--prefix ~/.local).")
        endif()
    endforeach()
endforeach()
