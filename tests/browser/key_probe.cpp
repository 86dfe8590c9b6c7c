// tests/browser/key_probe.cpp -- the page's platform and window layer around a script that
// only reads keys: every key the program reads (read_key_text) goes to the page's console as
// "key" and its bytes in hexadecimal ("key 61", "key 00 48"), so a test types through the
// browser and reads back what the program got. "ready" once the page listens for keys. Built by
// the web preset (tests/browser/test_keys.py loads it).
#include "runtime/base/statement.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/platform.h"
#include "tests/browser/probe_start.h"

#include <cstdio>
#include <string>

namespace {

[[noreturn]] void read_keys()
{
    for (;;) {
        if (control_flags.exit_requested) park_program_thread();
        const ByteString key = read_key_text();
        if (key.empty()) {
            platform::sleep_ms(2);
            continue;
        }
        std::string line = "key";
        for (uint32_t i = 0; i < key.length(); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", key[i]);
            line += hex;
        }
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

int main()
{
    start_probe(read_keys);
    // Not before: the script reads keys as soon as its thread starts, but until the page's main
    // thread has run start_page nothing listens, and a key typed then is lost. start_probe
    // returns once it has; a key from now on waits in the key buffer for the script.
    std::printf("ready\n");
    return 0;
}
