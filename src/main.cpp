#include <string>

#include "game/game_main.h"
#include "game/wiring.h"

// The command line reaches the game as one text, the arguments joined by blanks.
int main(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    // Every seam is bound before anything calls through it.
    WireServices();
    return KorvelaMain(line.c_str());
}
