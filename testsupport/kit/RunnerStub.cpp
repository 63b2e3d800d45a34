// A console program for the process runner's tests: what it writes and
// whether it waits is chosen by its one argument.
//   backspace  "1\b2\b3" and ends
//   prompt     a line, then "Press any key to continue . . ." and waits
//   quick      a line and ends at once
//   lines N    N numbered lines and ends
// Its output is in text mode: each line ends in CR LF on the way out.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    if (!std::strcmp(mode, "backspace")) {
        std::fputs("1\b2\b3\n", stdout);
        return 0;
    }
    if (!std::strcmp(mode, "prompt")) {
        std::fputs("working\nPress any key to continue . . .", stdout);
        std::fflush(stdout);
        // Waits until it is terminated.
        for (;;)
            Sleep(1000);
    }
    if (!std::strcmp(mode, "lines") && argc > 2) {
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count; ++i)
            std::printf("line %d\n", i);
        return 0;
    }
    std::fputs("quick\n", stdout);
    return 0;
}
