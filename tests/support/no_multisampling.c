/* Preloaded into a program to give it the display that Debian 13's Xvfb is:
 * one without a single multisampled GLX framebuffer config. Every config
 * with sample buffers is dropped from what glXGetFBConfigs and
 * glXChooseFBConfig hand back, so GLFW, whatever samples it is asked for,
 * can only choose a config without them. GLFW finds these functions with
 * dlsym on its own handle of libGL, which a preloaded definition alone does
 * not reach, so dlsym is wrapped as well and hands out the filtered ones. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

#include <GL/glx.h>

#include "real_dlsym.h"

typedef GLXFBConfig* (*GetConfigsFn)(Display*, int, int*);
typedef GLXFBConfig* (*ChooseConfigFn)(Display*, int, const int*, int*);
typedef int (*GetAttribFn)(Display*, GLXFBConfig, int, int*);

static GetConfigsFn real_get_configs;
static ChooseConfigFn real_choose_config;
static GetAttribFn real_get_attrib;

static void* find_real(void** slot, const char* name)
{
    void* found = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (found) return found;
    found = find_real_dlsym()(RTLD_NEXT, name);
    __atomic_store_n(slot, found, __ATOMIC_RELEASE);
    return found;
}

/* Moves the configs without sample buffers to the front of the list (which
 * the caller frees with XFree, so it stays the same allocation) and returns
 * how many there are. A config whose attribute cannot be read is dropped. */
static int keep_single_sampled(Display* display, GLXFBConfig* configs, int count)
{
    GetAttribFn get_attrib = (GetAttribFn)find_real((void**)&real_get_attrib, "glXGetFBConfigAttrib");
    if (!configs || !get_attrib) return 0;
    int kept = 0;
    for (int i = 0; i < count; i++) {
        int buffers = 1;
        if (get_attrib(display, configs[i], GLX_SAMPLE_BUFFERS, &buffers) == Success && buffers == 0)
            configs[kept++] = configs[i];
    }
    return kept;
}

GLXFBConfig* glXGetFBConfigs(Display* display, int screen, int* count)
{
    GetConfigsFn get_configs = (GetConfigsFn)find_real((void**)&real_get_configs, "glXGetFBConfigs");
    GLXFBConfig* configs = get_configs ? get_configs(display, screen, count) : NULL;
    if (configs) *count = keep_single_sampled(display, configs, *count);
    return configs;
}

GLXFBConfig* glXChooseFBConfig(Display* display, int screen, const int* attributes, int* count)
{
    ChooseConfigFn choose = (ChooseConfigFn)find_real((void**)&real_choose_config, "glXChooseFBConfig");
    GLXFBConfig* configs = choose ? choose(display, screen, attributes, count) : NULL;
    if (configs) *count = keep_single_sampled(display, configs, *count);
    return configs;
}

void* dlsym(void* handle, const char* name)
{
    void* found = find_real_dlsym()(handle, name);
    if (!found) return found;
    const int listing = strcmp(name, "glXGetFBConfigs") == 0 || strcmp(name, "glXChooseFBConfig") == 0;
    /* The attributes are read through the same library as the list. */
    if (listing && !__atomic_load_n(&real_get_attrib, __ATOMIC_ACQUIRE))
        __atomic_store_n(&real_get_attrib, (GetAttribFn)find_real_dlsym()(handle, "glXGetFBConfigAttrib"),
                         __ATOMIC_RELEASE);
    if (strcmp(name, "glXGetFBConfigs") == 0 && found != (void*)glXGetFBConfigs) {
        __atomic_store_n(&real_get_configs, (GetConfigsFn)found, __ATOMIC_RELEASE);
        return (void*)glXGetFBConfigs;
    }
    if (strcmp(name, "glXChooseFBConfig") == 0 && found != (void*)glXChooseFBConfig) {
        __atomic_store_n(&real_choose_config, (ChooseConfigFn)found, __ATOMIC_RELEASE);
        return (void*)glXChooseFBConfig;
    }
    return found;
}
