// app/script.h
// The projectile-motion demonstration: 41 statements run on the ProgramThread. The body never
// returns; its last statement ends the program.
#pragma once

[[noreturn]] void run_trajectory_script();

// base to the power exponent in extended precision; a negative base needs a whole exponent
// (else error 5 and 0).
long double raise_power(long double base, long double exponent);

// Called at the start of every statement with its source line, when set. Tests count the
// steps of each flight with it; the program leaves it unset.
extern void (*script_statement_hook)(int source_line);
