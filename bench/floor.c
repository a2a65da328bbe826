/* The floor of start-up: a process with no C library at all that reads its
 * job and writes a fixed answer with raw system calls (x86-64 Linux). What
 * any program pays to be spawned, read and write, and exit. */
static long syscall3(long number, long a, long b, long c) {
    long result;
    __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return result;
}

void _start(void) {
    static char job[64];
    static const char answer[] = "1372.00";
    syscall3(0, 0, (long)job, sizeof job);           /* read */
    syscall3(1, 1, (long)answer, sizeof answer - 1); /* write */
    syscall3(60, 0, 0, 0);                           /* exit */
    for (;;) {
    }
}
