/* The stand-ins' shared log: one line per event, appended to PLOCKTORN_STANDIN_LOG. */
#ifndef STANDIN_LOG_H
#define STANDIN_LOG_H

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

static void standInLog(const char *format, ...)
{
    const char *path = getenv("PLOCKTORN_STANDIN_LOG");
    if (!path || !*path)
        return;
    FILE *file = fopen(path, "ab");
    if (!file)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file, format, arguments);
    va_end(arguments);
    fputc('\n', file);
    fclose(file);
}

#endif
