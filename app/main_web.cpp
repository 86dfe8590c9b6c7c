// Process entry of the program in a web page. In the build with threads it runs on a thread of
// its own (the page's main thread must never wait, and start-up waits for the next whole
// second); in the build without, on the page's main thread, whose start-up wait lets the page go
// on meanwhile. Start-up up to the threads, then the page takes over as the window. It returns
// at once; the page's main thread goes on with the page's events (and, without threads, runs
// the program's threads as tasks, each until it sleeps or waits), and the program ends from
// the MainLoopThread's exit sequence.
#include "app/script.h"
#include "runtime/browser/browser_page.h"
#include "runtime/control/startup.h"

int main()
{
    prepare_runtime();
    start_program_threads(run_trajectory_script);
    start_page();
    return 0;
}
