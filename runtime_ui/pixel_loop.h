/* Whole-row pixel loops get an AVX2 clone on x86-64 with GCC, picked when the program loads;
 * elsewhere they build once for the baseline target. A ThreadSanitizer build has no clones:
 * their resolvers run before the sanitizer's runtime exists and would crash instrumented. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_PIXEL_LOOP_H
#define VDZ_FRONTEND_RUNTIME_UI_PIXEL_LOOP_H

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VDZ_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define VDZ_PIXEL_LOOP
#endif

#endif
