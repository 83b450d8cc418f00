// assert for the DOS C library subset: a failed check prints where and ends
// the program (status 3). NDEBUG turns checks off.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
__attribute__((noreturn)) void dos_assert_failed(const char* expr, const char* file, int line);
#ifdef __cplusplus
}
#endif
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#define assert(e) ((e) ? (void)0 : dos_assert_failed(#e, __FILE__, __LINE__))
#endif
