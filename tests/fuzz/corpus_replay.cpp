// Replays fuzz corpora through a fuzz target's LLVMFuzzerTestOneInput in an ordinary build,
// without libFuzzer: every file of every folder named (or every file named) once, so the
// target's own property checks run on each of them with the usual compiler and flags.
// A broken property aborts with the file's name on stderr; no input at all is a failure too.
//
//   score_table_corpus_replay tests/fuzz/score_table_corpus [more folders or files]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The file being fed, for the report of an abort.
char current[4096] = "";

void onAbort(int) {
  static constexpr char lead[] = "corpus replay: the input that broke it: ";
  (void)!::write(2, lead, sizeof lead - 1);
  (void)!::write(2, current, std::strlen(current));
  (void)!::write(2, "\n", 1);
  ::signal(SIGABRT, SIG_DFL);
  ::raise(SIGABRT);
}

std::vector<fs::path> inputsOf(const char* argument) {
  std::vector<fs::path> files;
  const fs::path place(argument);
  if (fs::is_directory(place)) {
    for (const auto& entry : fs::recursive_directory_iterator(place)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  } else if (fs::is_regular_file(place)) {
    files.push_back(place);
  }
  std::ranges::sort(files);
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGABRT, onAbort);
  std::size_t fed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::vector<fs::path> files = inputsOf(argv[i]);
    if (files.empty()) {
      std::fprintf(stderr, "corpus replay: no input in %s\n", argv[i]);
      return 1;
    }
    for (const fs::path& file : files) {
      std::snprintf(current, sizeof current, "%s", file.c_str());
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++fed;
    }
  }
  if (fed == 0) {
    std::fputs("corpus replay: no corpus named\n", stderr);
    return 1;
  }
  std::printf("corpus replay: %zu inputs, every property held\n", fed);
  return 0;
}
