/*
 * Loads the three sound libraries at run time and hands out tables of their functions. The first
 * request for a library opens it and looks up its functions under a once flag; later requests get
 * the same table, or null if that first try failed, since it is not repeated. Failure texts share
 * one string behind a mutex, so a later failure of another library replaces the earlier text. The
 * function lists in the header make both the table slots and the lookups, which keeps the two in
 * step.
 */
#include "mmsystem/sound_libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

// QUORVEL_<LIB>_FILE and _PACKAGE: the files the build compiled against and their packages
// (cmake/sound_libraries.cmake).

namespace platform::sound {

namespace {

std::mutex errorMutex;
std::string lastError;

void Fail(std::string text) {
  std::lock_guard lock(errorMutex);
  lastError = std::move(text);
}

// Local, so that nothing of it answers for the program's own symbols; never closed, as GLib and
// SDL cannot be unloaded safely.
void* OpenFile(const char* file, const char* package, std::string& error) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    error = std::string("the sound library ") + file + " cannot be loaded (" + dlerror() +
            "): install the package " + package;
  return handle;
}

template <class F>
bool Resolve(void* handle, const char* file, const char* name, F& slot, std::string& error) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  // Only the first missing function is named; later ones leave the text alone.
  if (!slot && error.empty())
    error = std::string("the sound library ") + file + " has no " + name +
            ": it is older than the one this clock was built with";
  return slot != nullptr;
}

template <class Table>
struct Library {
  using Resolver = bool (*)(void* handle, const char* file, Table& table, std::string& error);
  Library(const char* f, const char* p, Resolver r) : file(f), package(p), resolve(r) {}
  const char* file;
  const char* package;
  Resolver resolve;
  std::once_flag once;
  // Atomic because FluidSynthMissing() reads it without passing through the once flag, perhaps
  // while another thread is opening the library.
  std::atomic<bool> missing{false};
  void* handle = nullptr;
  Table table;
  bool ok = false;
};

template <class Table>
const Table* Open(Library<Table>& lib) {
  // Other threads wait here until the first has finished, so `ok` and the table can be read
  // afterwards without a lock.
  std::call_once(lib.once, [&] {
    std::string error;
    lib.handle = OpenFile(lib.file, lib.package, error);
    lib.ok = lib.handle && lib.resolve(lib.handle, lib.file, lib.table, error);
    if (!lib.ok) {
      Fail(error);
      lib.missing = true;
    }
  });
  return lib.ok ? &lib.table : nullptr;
}

// The lookup stands before `&& ok`, so one missing function does not stop the others from being
// looked up.
#define QUORVEL_RESOLVE(name) ok = Resolve(handle, file, #name, table.name, error) && ok;

Library<FluidSynthLibrary> fluidSynth{
    QUORVEL_FLUIDSYNTH_FILE, QUORVEL_FLUIDSYNTH_PACKAGE,
    [](void* handle, const char* file, FluidSynthLibrary& table, std::string& error) {
      bool ok = true;
      QUORVEL_FLUIDSYNTH_FUNCTIONS(QUORVEL_RESOLVE)
      return ok;
    }};
Library<SdlLibrary> sdl{QUORVEL_SDL2_FILE, QUORVEL_SDL2_PACKAGE,
                        [](void* handle, const char* file, SdlLibrary& table, std::string& error) {
                          bool ok = true;
                          QUORVEL_SDL_FUNCTIONS(QUORVEL_RESOLVE)
                          return ok;
                        }};
Library<SndfileLibrary> sndfile{
    QUORVEL_SNDFILE_FILE, QUORVEL_SNDFILE_PACKAGE,
    [](void* handle, const char* file, SndfileLibrary& table, std::string& error) {
      bool ok = true;
      QUORVEL_SNDFILE_FUNCTIONS(QUORVEL_RESOLVE)
      return ok;
    }};

#undef QUORVEL_RESOLVE

}  // namespace

const FluidSynthLibrary* FluidSynth() {
  return Open(fluidSynth);
}

const SdlLibrary* Sdl() {
  return Open(sdl);
}

const SndfileLibrary* Sndfile() {
  return Open(sndfile);
}

void* FluidSynthSymbol(const char* name) {
  // FluidSynth() must run first, as it is what fills in the handle.
  return FluidSynth() ? dlsym(fluidSynth.handle, name) : nullptr;
}

bool FluidSynthMissing() {
  return fluidSynth.missing;
}

std::string LibraryError() {
  std::lock_guard lock(errorMutex);
  return lastError;
}

// Goes around the once flags and the shared error text: each call tries afresh and leaves
// LibraryError() unchanged.
bool TryLibrary(const char* file, const char* package, const char* function, std::string& error) {
  error.clear();
  void* handle = OpenFile(file, package, error);
  void (*slot)() = nullptr;
  return handle && Resolve(handle, file, function, slot, error);
}

}  // namespace platform::sound
