/* Linked into every program of the sanitized build (scripts/sanitize.sh).
   GCC links UBSan's runtime apart from ASan's, and both define
   __sanitizer_set_report_path: ASan's, loaded first, takes every call by
   that name, UBSan's own at its start included, so UBSan's reports went to
   the error stream whatever log_path said, lost with a child's output that
   no test reads. Before main, UBSan's own runtime is given the log_path of
   UBSAN_OPTIONS (the last one given, as the runtime reads them). */
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

__attribute__((constructor)) static void UbsanReportPath(void)
{
    const char *options = getenv("UBSAN_OPTIONS");
    void *ubsan = dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!options || !ubsan)
        return;
    void (*setPath)(const char *) = (void (*)(const char *))dlsym(ubsan, "__sanitizer_set_report_path");
    const char *last = NULL;
    for (const char *at = strstr(options, "log_path="); at; at = strstr(at + 1, "log_path="))
        if (at == options || at[-1] == ':' || at[-1] == ' ' || at[-1] == ',')
            last = at + strlen("log_path=");
    if (!setPath || !last)
        return;
    char path[4096];
    const size_t length = strcspn(last, ": ,");
    if (length == 0 || length >= sizeof path)
        return;
    memcpy(path, last, length);
    path[length] = '\0';
    setPath(path);
}
