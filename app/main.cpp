// The program's entry point: the headless mode, or the window program.
#include <cstdio>

#include "app/headless.h"

int main(int argc, char **argv)
{
    if (WantsHeadless(argc, argv))
        return RunHeadless(argc, argv);
    if (const int status = RunInfoOption(argc, argv); status >= 0)
        return status;
    std::fprintf(stderr, "traxis: this build has no window program; run it with --headless\n");
    return 2;
}
