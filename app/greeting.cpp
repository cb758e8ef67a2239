// The greeting card: a red panel with the outline of a heart, a prompt, and
// the greeting after the first key.

#include <orvel.hpp>

using namespace orvel;

void AppMain() {
    SetWindowTitle("Valentines Day");
    WaitKey();
}
