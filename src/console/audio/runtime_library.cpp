/*
 * Wraps dlopen, dlsym and dlclose around one handle, whose null value stands for a library that is
 * not open.
 */
#include "console/audio/runtime_library.h"

#include <dlfcn.h>

namespace quorble {

// Local: a sound library's names never stand in for another's.
RuntimeLibrary::RuntimeLibrary(const char* soname)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

void RuntimeLibrary::close() {
  if (handle_ != nullptr) dlclose(handle_);
  // Nulled so that a second close does nothing.
  handle_ = nullptr;
}

bool RuntimeLibrary::installed(const char* soname) {
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

void* RuntimeLibrary::address(const char* name) const {
  return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

}  // namespace quorble
