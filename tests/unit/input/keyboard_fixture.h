// tests/unit/input/keyboard_fixture.h
// A fresh keyboard for every test, and the small moves a user makes: hold modifiers, type a
// key, read everything typed so far.
#pragma once

#include "runtime/base/errors.h"
#include "runtime/base/reset.h"
#include "runtime/input/key_codes.h"
#include "runtime/input/keyboard.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class KeyboardTest : public ::testing::Test {
  protected:
    // Every test starts from a fresh runtime: the test program's listener resets it.

    // Presses the modifiers, taps the key, lets the modifiers go again.
    static void type(KeyCode key, std::initializer_list<KeyCode> modifiers = {})
    {
        for (const KeyCode modifier : modifiers)
            process_key_down(modifier);
        process_key_down(key);
        process_key_up(key);
        for (const KeyCode modifier : modifiers)
            process_key_up(modifier);
    }

    // Every key waiting, each as the bytes read_key_text returned.
    static std::vector<std::string> read_all()
    {
        std::vector<std::string> keys;
        for (ByteString text = read_key_text(); !text.empty(); text = read_key_text())
            keys.push_back(text.str());
        return keys;
    }

    static std::string extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }
};
