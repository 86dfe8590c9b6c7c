// runtime/control/program_end.h
// The script's last statement: "Press any key to continue" on the bottom row of the visible
// page, then a fresh key ends the program through the exit sequence. ProgramThread only.
#pragma once

[[noreturn]] void end_program();
