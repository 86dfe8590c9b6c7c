// Process entry: start-up up to the threads, then the window and its event loop, which never
// returns; the process ends from the MainLoopThread's exit sequence.
#include "app/script.h"
#include "runtime/control/startup.h"
#include "runtime/platform/platform_linux.h"
#include "runtime/window/window_startup.h"

int main(int argc, char** argv)
{
    platform::prepare_process();
    prepare_runtime();
    prepare_window_environment();
    start_program_threads(run_trajectory_script);
    run_window(argc, argv);
}
