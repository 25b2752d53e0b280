#pragma once

// A library opened at run time, so that the game links none of the sound libraries: each one
// is used where it is installed and done without where it is not. The one place the game
// opens a library and looks its functions up.
namespace quorble {

class RuntimeLibrary {
 public:
  // Opened with every function bound at once; an empty one when it is not installed.
  explicit RuntimeLibrary(const char* soname);

  bool loaded() const { return handle_ != nullptr; }

  // One of its functions; false (and the function null) when the library lacks it.
  template <class Function>
  bool bind(const char* name, Function& function) const {
    void* found = address(name);
    function = reinterpret_cast<Function>(found);
    return found != nullptr;
  }

  // For a library found wanting. One that serves is kept open for the rest of the run: the
  // functions bound from it are used until the end, so nothing closes it on the way out.
  void close();

  // Whether the library is installed here: opened, lazily, and closed again.
  static bool installed(const char* soname);

 private:
  void* address(const char* name) const;

  void* handle_;
};

}  // namespace quorble
