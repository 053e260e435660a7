// The stack the program's main loop runs on. The main thread's stack is only
// what the user's stack limit (`ulimit -s`) allows, and a loop that starts the
// saved game, runs the screens' scripts, draws and fills the sound on the
// calling thread (under a process limit that leaves no threads) passes a small
// one: the program would crash partway instead of saying why it cannot run.
#pragma once

#include <cstddef>

namespace compat
{

// Runs `body(argument)` with at least `bytes` of stack and ends the program
// with the status it answers, as a return from main would. Where the soft
// stack limit allows `bytes`, or the hard one allows raising the soft one to
// it, on the calling thread (a main thread's stack grows on demand up to the
// soft limit in force when it grows); else on a thread with a stack of
// `bytes` mapped here, which ends the program itself, so that what it holds
// in its thread's own storage is still there at the end, as the main
// thread's would be. Threads started later without a size of their own get
// at least `bytes` too, whatever the limit was at the start.
//
// Where no such stack can be had (no thread can be started, the memory for
// its stack is refused), the reason, naming the limit, is written at once on
// the standard error stream, "The game cannot start: its main loop needs a
// stack of ...", and the program ends with EXIT_FAILURE there and then:
// `body` does not run, nor does anything else on the small stack (the exit
// handlers neither), which would overflow it partway.
[[noreturn]] void RunMainWithStack(size_t bytes, int (*body)(void* argument), void* argument);

} // namespace compat
