// app/script.h
// The projectile-motion demonstration: 41 statements run on the ProgramThread. The body never
// returns; its last statement ends the program.
#pragma once

#include "runtime/base/extended.h"

[[noreturn]] void run_trajectory_script();

// base to the power exponent in the script's arithmetic; a negative base needs a whole
// exponent (else error 5 and 0).
Extended raise_power(const Extended& base, const Extended& exponent);

// The statements that tests watch through the hook, by their source line.
enum ScriptStatement : int {
    STATEMENT_READ_REPLY = 12,         // the title prompt reads the reply
    STATEMENT_CLEAR_FOR_FLIGHTS = 13,  // the title is complete; the flights' screen begins
    STATEMENT_NEXT_ANGLE = 19,         // a flight begins
    STATEMENT_NEXT_STEP = 23,          // a step of a flight begins
    STATEMENT_FLIGHT_OVER = 37,        // a flight has ended
    STATEMENT_ANGLE_PRINTED = 39,      // the line naming the next angle is on the screen
    STATEMENT_PROGRAM_END = 41,        // "Press any key to continue" and the end
};

// Called at the start of every statement with its source line, when set. Tests count the
// steps of each flight with it; the program leaves it unset.
extern void (*script_statement_hook)(int source_line);
