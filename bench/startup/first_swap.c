/* Preloaded into the real executable to time its first frame: at the end of
 * the first glXSwapBuffers it writes CLOCK_MONOTONIC nanoseconds (8 bytes) to
 * the descriptor named by FIRST_SWAP_FD. GLFW finds glXSwapBuffers with
 * dlsym on its own handle of libGL, which a preloaded definition alone does
 * not reach, so dlsym is wrapped as well and hands out the timed one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "real_dlsym.h"

typedef void (*SwapFn)(void*, unsigned long);

static SwapFn real_swap;
static int reported;

static void report_first_swap(void)
{
    if (__atomic_exchange_n(&reported, 1, __ATOMIC_ACQ_REL)) return;
    const char* fd_text = getenv("FIRST_SWAP_FD");
    if (!fd_text) return;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const int64_t ns = (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
    if (write(atoi(fd_text), &ns, sizeof ns) != (ssize_t)sizeof ns) return;
}

void glXSwapBuffers(void* display, unsigned long drawable)
{
    SwapFn swap = __atomic_load_n(&real_swap, __ATOMIC_ACQUIRE);
    if (!swap) swap = (SwapFn)find_real_dlsym()(RTLD_NEXT, "glXSwapBuffers");
    swap(display, drawable);
    report_first_swap();
}

void* dlsym(void* handle, const char* name)
{
    void* found = find_real_dlsym()(handle, name);
    if (found && strcmp(name, "glXSwapBuffers") == 0 && found != (void*)glXSwapBuffers) {
        __atomic_store_n(&real_swap, (SwapFn)found, __ATOMIC_RELEASE);
        return (void*)glXSwapBuffers;
    }
    return found;
}
