#pragma once
// The executables HKT75 and HKT75MON are this loader and nothing else: they
// need the C library only, so they run within a millisecond of exec. The
// program itself (its code, Qt and some sixty more libraries) is a module
// beside the executable, whose loading takes 100-500 ms on a busy machine;
// the session's signals (SIGTERM, SIGINT, SIGHUP) are held meanwhile and the
// program takes them over with EndSessionWatch::Catch(), so a signal during
// that time ends it in order instead of by the signal's default action.
//
// Pure C library: no Qt, nothing of the rest of platform/.

// Holds the signals, loads <folder of /proc/self/exe>/<module>, and returns
// what its function <entry>(argc, argv) returns; 127 (with a line on stderr)
// when the module or the function cannot be found, or the module is not a
// regular file (a FIFO is refused at once, never waited on) or is shorter
// than its headers say (refused before anything of it is mapped).
int RunProgramModule(const char *module, const char *entry, int argc, char **argv);
