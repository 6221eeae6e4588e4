#pragma once

// QUON_CPU_CLONES before a hot function builds it also for AVX2, the copy chosen once at load
// time by an indirect-function resolver (same operations, so the same values). ThreadSanitizer
// cannot run a resolver: it is called while the program is relocated, before the sanitizer's
// run-time is ready, and crashes the program; its builds take the plain function.
#if defined(__SANITIZE_THREAD__)
#define QUON_CPU_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUON_CPU_CLONES
#endif
#endif
#ifndef QUON_CPU_CLONES
#define QUON_CPU_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
