# libstdc++ 12 on Windows (no futex) builds std::binary_semaphore on its
# atomic wait, which there is a mutex and a condition variable shared by
# many addresses: a waiter reads the value, then takes the mutex and waits,
# and the releaser changes the value and signals without the mutex, so a
# release that falls between the two is lost and the waiter sleeps for
# good. std::stop_callback's destructor waits on such a semaphore when
# another thread is running its callback: the worker ending a write that a
# Stop from the main thread had just woken could wait there for ever, with
# the main thread waiting for the worker. Every semaphore of the program is
# a POSIX one instead (winpthreads' sem_t, on a Win32 semaphore), which
# keeps every release.
if(MINGW)
  add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)
endif()
