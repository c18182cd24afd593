// Turns a binary asset into a C++ source file that defines it as a byte array, so that the
// program carries its assets inside the binary.
//   embed_asset INPUT OUTPUT.cpp HEADER ARRAY_NAME SIZE_NAME
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: embed_asset INPUT OUTPUT.cpp HEADER ARRAY_NAME SIZE_NAME\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_asset: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated from " << argv[1] << " by embed_asset; do not edit.\n"
      << "#include \"" << argv[3] << "\"\n\n"
      << "const std::uint8_t " << argv[4] << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ",";
  }
  out << "\n};\nconst std::size_t " << argv[5] << " = " << bytes.size() << ";\n";
  if (!out) {
    std::fprintf(stderr, "embed_asset: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
