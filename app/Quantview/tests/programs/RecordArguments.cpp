// A stand-in for a program the main program starts: writes its arguments (after the
// program name), each ended by a NUL byte, to the file named by RECORD_ARGUMENTS_FILE,
// through a temporary name, so that the file appears complete.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* target = std::getenv("RECORD_ARGUMENTS_FILE");
    if (!target)
        return 2;
    const std::string temporary = std::string(target) + ".part";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fwrite(argv[i], 1, std::char_traits<char>::length(argv[i]) + 1, out);
    std::fclose(out);
    return std::rename(temporary.c_str(), target) == 0 ? 0 : 4;
}
