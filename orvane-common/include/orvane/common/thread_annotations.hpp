// Clang's thread-safety attributes under short names; other compilers see
// nothing. The clang build checks them with -Wthread-safety.
#pragma once

#if defined(__clang__)
// Example: ORVANE_GUARDED_BY(mutex) becomes __attribute__((guarded_by(mutex))).
#define ORVANE_THREAD_ANNOTATION(x) __attribute__((x))
#else
// The argument is dropped unread, so a misspelt lock name goes unnoticed here.
#define ORVANE_THREAD_ANNOTATION(x)
#endif

#define ORVANE_CAPABILITY(x) ORVANE_THREAD_ANNOTATION(capability(x))
#define ORVANE_SCOPED_CAPABILITY ORVANE_THREAD_ANNOTATION(scoped_lockable)
#define ORVANE_GUARDED_BY(x) ORVANE_THREAD_ANNOTATION(guarded_by(x))
// Guards what the pointer refers to; the pointer itself needs ORVANE_GUARDED_BY.
#define ORVANE_PT_GUARDED_BY(x) ORVANE_THREAD_ANNOTATION(pt_guarded_by(x))
// The caller must already hold the locks exclusively, and still holds them on return.
#define ORVANE_REQUIRES(...) ORVANE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ORVANE_REQUIRES_SHARED(...) \
    ORVANE_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ORVANE_ACQUIRE(...) ORVANE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ORVANE_ACQUIRE_SHARED(...) ORVANE_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define ORVANE_RELEASE(...) ORVANE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ORVANE_RELEASE_SHARED(...) ORVANE_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// Releases a lock held in either mode, as a guard's destructor may need.
#define ORVANE_RELEASE_GENERIC(...) \
    ORVANE_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
// The first argument is the return value that means success, then the locks, as in (true, mutex).
#define ORVANE_TRY_ACQUIRE(...) ORVANE_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ORVANE_TRY_ACQUIRE_SHARED(...) \
    ORVANE_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
// The caller must not hold these locks, typically because the function takes them itself.
#define ORVANE_EXCLUDES(...) ORVANE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ORVANE_RETURN_CAPABILITY(x) ORVANE_THREAD_ANNOTATION(lock_returned(x))
// Skips checking inside the function's own body, as the shard copy constructors need to read the
// other shard's container unlocked.
#define ORVANE_NO_THREAD_SAFETY_ANALYSIS ORVANE_THREAD_ANNOTATION(no_thread_safety_analysis)
