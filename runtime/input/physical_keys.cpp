/*
 * Pairs each release with the code its press stored, where 0 means no release is owed.
 */
#include "runtime/input/physical_keys.h"

void physical_key_down(PhysicalKeys& keys, unsigned key, KeyCode code)
{
    if (key >= PHYSICAL_KEY_COUNT) return;
    KeyCode& sent = keys.sent[key];
    // A repeat with an unchanged code skips this release and only sends process_key_down again.
    if (sent != 0 && sent != code) process_key_up(sent);
    sent = code;
    if (code != 0) process_key_down(code);
}

void physical_key_up(PhysicalKeys& keys, unsigned key, KeyCode code)
{
    if (key >= PHYSICAL_KEY_COUNT) return;
    KeyCode& sent = keys.sent[key];
    const KeyCode released = sent != 0 ? sent : code;
    sent = 0;
    if (released != 0) process_key_up(released);
}

bool physical_key_held(const PhysicalKeys& keys, unsigned key)
{
    return key < PHYSICAL_KEY_COUNT && keys.sent[key] != 0;
}
