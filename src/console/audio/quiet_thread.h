#pragma once

namespace quorble {

// Gives the calling thread a file table of its own whose standard input, output and error
// are /dev/null. Whatever the sound libraries print, on this thread or the ones they start
// from it, goes nowhere, while the rest of the program keeps the terminal untouched. False
// when the thread kept the program's table. keep: a descriptor of the program's that the
// thread keeps (its number then means the same file in both tables).
bool quietFileTable(int keep = -1);

}  // namespace quorble
