// Memory, numbers and exit of the DOS C library subset. The heap is the
// free part of the program's data segment.
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
void* malloc(size_t size);
void* calloc(size_t count, size_t size);
void* realloc(void* p, size_t size);
void free(void* p);
int atoi(const char* s);
long atol(const char* s);
long strtol(const char* s, char** end, int base);
unsigned long strtoul(const char* s, char** end, int base);
int abs(int v);
long labs(long v);
__attribute__((noreturn)) void exit(int status);
__attribute__((noreturn)) void abort(void);
void qsort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));
#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#ifdef __cplusplus
}
#endif
