#pragma once

#include <functional>
#include <thread>

namespace quorble {

// Starts a thread for the sound libraries. The signals from outside are handled on the
// program's own threads, never on the sound threads (nor the ones the libraries start from
// them, which inherit the mask); a fault is the exception: blocked, it would end the process at
// once, past the handler that hands the terminal back (that handler passes it to the main
// thread, whose file table holds the terminal).
std::thread startSoundThread(std::function<void()> body);

// Gives the calling thread a file table of its own whose standard input, output and error
// are /dev/null. Whatever the sound libraries print, on this thread or the ones they start
// from it, goes nowhere, while the rest of the program keeps the terminal untouched. False
// when the thread kept the program's table. keep: a descriptor of the program's that the
// thread keeps (its number then means the same file in both tables).
bool quietFileTable(int keep = -1);

}  // namespace quorble
