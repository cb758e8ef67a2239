// A program that leaves its loop with exit(), as many games do: the engine
// must still close cleanly, whatever order the process's static objects go in.

#include <cstdlib>

#include <orvel/console.hpp>
#include <orvel/core.hpp>
#include <orvel/display.hpp>
#include <orvel/frame.hpp>

void AppMain() {
    orvel::SetWindowTitle("Leaves by exit");
    for (int frame = 0;; ++frame) {
        orvel::Print("frame");
        orvel::Sync();
        if (frame == 3) std::exit(0);
    }
}
