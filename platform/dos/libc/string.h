// The string functions of the DOS C library subset.
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
// Copies n bytes; by the standard C contract the regions must not overlap, and memmove is the one
// to use when they may.
void* memcpy(void* dst, const void* src, size_t n);
void* memmove(void* dst, const void* src, size_t n);
void* memset(void* dst, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);
void* memchr(const void* s, int c, size_t n);
size_t strlen(const char* s);
// Looks at no more than max bytes, so it also works on a buffer that may lack a terminating zero.
size_t strnlen(const char* s, size_t max);
char* strcpy(char* dst, const char* src);
// Under standard C rules, pads with zeros when src is shorter than n, and leaves dst unterminated
// when src has n or more characters.
char* strncpy(char* dst, const char* src, size_t n);
char* strcat(char* dst, const char* src);
char* strncat(char* dst, const char* src, size_t n);
int strcmp(const char* a, const char* b);
int strncmp(const char* a, const char* b, size_t n);
// Compares without regard to letter case.
int strcasecmp(const char* a, const char* b);
int strncasecmp(const char* a, const char* b, size_t n);
char* strchr(const char* s, int c);
char* strrchr(const char* s, int c);
char* strstr(const char* haystack, const char* needle);
size_t strspn(const char* s, const char* accept);
size_t strcspn(const char* s, const char* reject);
char* strpbrk(const char* s, const char* accept);
#ifdef __cplusplus
}
#endif
