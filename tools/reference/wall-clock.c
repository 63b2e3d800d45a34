/* Loaded into assimp by assimp-import-seconds.sh: clock() answers the
 * time that passed instead of the processor time the process used, so
 * that assimp's "import took" counts what our benchmarks count around our
 * own import: the whole wait, time spent on other processes' behalf (the
 * Wine server's part of opening a file) and time without a processor on a
 * busy machine included. CLOCKS_PER_SEC is 1,000,000 on Linux. */
#include <time.h>

clock_t clock(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (clock_t)(now.tv_sec * 1000000LL + now.tv_nsec / 1000);
}
