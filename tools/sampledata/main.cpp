// korvela-sampledata OUT_DIR: writes a complete sample game folder.
#include <cstdio>

#include "game/wiring.h"
#include "sample_data.h"

// Exit status is 0 on success, 1 when writing the folder fails and 2 for a wrong argument count;
// services are wired before anything else runs.
int main(int argc, char** argv)
{
    WireServices();
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvela-sampledata OUT_DIR\n");
        return 2;
    }
    if (!sampledata::WriteGameFolder(argv[1])) {
        std::fprintf(stderr, "korvela-sampledata: failed, see ReportError.log\n");
        return 1;
    }
    std::printf("sample game folder written to %s\n", argv[1]);
    return 0;
}
