/* For the preloaded shims that wrap dlsym: the C library's own dlsym, looked
 * up once by its symbol version (2.34 where dlsym moved into libc, 2.2.5
 * before), since a plain dlsym would find the wrapper itself. */
#pragma once

#include <dlfcn.h>

typedef void* (*DlsymFn)(void*, const char*);

static DlsymFn real_dlsym;

static DlsymFn find_real_dlsym(void)
{
    DlsymFn found = __atomic_load_n(&real_dlsym, __ATOMIC_ACQUIRE);
    if (found) return found;
    found = (DlsymFn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (!found) found = (DlsymFn)dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    __atomic_store_n(&real_dlsym, found, __ATOMIC_RELEASE);
    return found;
}
