// Standard output of the DOS C library subset: printf and snprintf with
// %s %c %d %i %u %x %X %o %p %% (flags - 0 + space #, width and precision,
// also as *, lengths hh h l ll z). Standard output is in text mode: "\n"
// goes out as CR LF. Only the three standard streams exist.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef struct dos_stream FILE;
extern FILE* const stdin;
extern FILE* const stdout;
extern FILE* const stderr;
#define EOF (-1)
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int sprintf(char* buf, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int snprintf(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int vprintf(const char* fmt, va_list ap);
int vfprintf(FILE* f, const char* fmt, va_list ap);
int vsprintf(char* buf, const char* fmt, va_list ap);
int vsnprintf(char* buf, size_t size, const char* fmt, va_list ap);
int puts(const char* s);
int fputs(const char* s, FILE* f);
int putchar(int c);
int fputc(int c, FILE* f);
int putc(int c, FILE* f);
int fflush(FILE* f);
int getchar(void);
int fgetc(FILE* f);
int getc(FILE* f);
#ifdef __cplusplus
}
#endif
