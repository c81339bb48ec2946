// Corvala: drops START_GRAINS grains on the centre of the grid and shows the
// avalanche, one toppling sweep per frame, until the window is closed.
// Command-line arguments are ignored. Exit status 0 after a close; a failing
// SDL call ends the process with status 1 from inside CSDL.
#include "Screen.h"
#include "field.h"
#include "frame_loop.h"

int main(int /*argc*/, char* /*argv*/[]) {
    StartUp();
    const Palette palette = MakePalette();
    int cur = 0;

    RunFrameLoop(cur, palette);

    screen.Close();
    return 0;
}
