// Types keys into the key buffer as the line editor polls: one key per 10 ms poll, as a real
// user at a very fast pace would. After the script, Enter; if the editor still waits long after
// that, the program is asked to end so a broken editor fails instead of hanging.
#pragma once

#include "runtime/base/flags.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/simulated_platform.h"

#include <deque>
#include <functional>
#include <string>

struct KeyFeeder {
    std::deque<KeyCode> keys;
    int polls = 0;
    int idle_polls = 0;
    bool enter_after_script = true;
    std::function<void(int poll)> on_poll;  // runs before the poll's key is typed

    void type(const std::string& text)
    {
        for (const char c : text)
            keys.push_back(static_cast<uint8_t>(c));
    }
    void press(KeyCode key) { keys.push_back(key); }

    void install()
    {
        simulated_platform.on_sleep = [this](int64_t ms) {
            if (ms != 10) return;
            ++polls;
            if (on_poll) on_poll(polls);
            if (keys.empty()) {
                if (enter_after_script && idle_polls == 0) keys.push_back(13);
                if (++idle_polls > 100) control_flags.exit_requested = 1;
            }
            if (keys.empty()) return;
            const KeyCode key = keys.front();
            keys.pop_front();
            process_key_down(key);
            process_key_up(key);
        };
    }
};
