// Runs a fuzz target without libFuzzer: every file named on the command line
// (or in a folder named there),
// then a number of pseudo-random inputs (deterministic seed), so that the
// sanitizer build exercises the parser on each test run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  long rounds = 10000;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      rounds = std::strtol(arg.c_str(), nullptr, 10);
      continue;
    }
    // A file, or a folder of them (a seed corpus).
    std::vector<std::filesystem::path> files = {arg};
    if (std::filesystem::is_directory(arg)) {
      files.clear();
      for (const auto& e : std::filesystem::directory_iterator(arg)) files.push_back(e.path());
      std::sort(files.begin(), files.end());
    }
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
  }
  std::mt19937 rng(20261213);
  std::vector<uint8_t> buf;
  for (long r = 0; r < rounds; ++r) {
    buf.resize(rng() % 256);
    for (auto& b : buf) {
      // Bias towards printable text and escapes, which the parsers care about.
      unsigned pick = rng() % 8;
      b = pick < 5 ? static_cast<uint8_t>(0x20 + rng() % 0x5F) : pick == 5 ? 0x1B : static_cast<uint8_t>(rng());
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("%ld inputs\n", rounds);
  return 0;
}
