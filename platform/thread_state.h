#pragma once
// State that each thread using the engine has for itself.
#include <thread>

namespace vorel::platform {

// The thread that ran the program's static initialisation, main's.
inline const std::thread::id MainThread = std::this_thread::get_id();

// The calling thread's T, made on its first use. Another thread's is freed when the thread
// ends; the main thread's never is, so that exit handlers and static destructors (an error shown
// while the process ends) can still use it whatever the order of destruction.
template <class T>
T& PerThread() {
  struct Owned {
    T* object = new T;
    ~Owned() {
      if (std::this_thread::get_id() != MainThread) delete object;
    }
  };
  thread_local Owned owned;
  return *owned.object;
}

}  // namespace vorel::platform
