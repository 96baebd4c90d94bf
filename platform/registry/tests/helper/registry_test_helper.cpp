// A second process for the registry tests.
//   write <key> <prefix> <count> <go-file>: waits for <go-file>, then writes the
//     double words <prefix>0 .. <prefix><count-1> = 0 .. count-1 into HKCU\<key>, one
//     call each, creating the key on the way.
//   hold <key> <name> <text>: writes the text into HKCU\<key>, prints "written" once the
//     call returned, then waits to be killed.
//   read <key> <name>: prints the text of HKCU\<key>\<name>.
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

using namespace platform::registry;

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "write") == 0) {
        while (!platform::fs::Exists(argv[5]))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            HKEY key = nullptr;
            if (int32_t rc = CreateKey(HKEY_CURRENT_USER, argv[2], nullptr, 0, KEY_ALL_ACCESS, &key,
                                       nullptr)) {
                std::fprintf(stderr, "create failed: %d\n", rc);
                return 2;
            }
            const std::string name = std::string(argv[3]) + std::to_string(i);
            auto value = static_cast<uint32_t>(i);
            int32_t rc =
                SetValue(key, name.c_str(), REG_DWORD, reinterpret_cast<uint8_t*>(&value), 4);
            CloseKey(key);
            if (rc) {
                std::fprintf(stderr, "set failed: %d\n", rc);
                return 3;
            }
        }
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) {
        HKEY key = nullptr;
        if (CreateKey(HKEY_CURRENT_USER, argv[2], nullptr, 0, KEY_ALL_ACCESS, &key, nullptr))
            return 2;
        if (SetValue(key, argv[3], REG_SZ, reinterpret_cast<uint8_t*>(argv[4]),
                     static_cast<uint32_t>(std::strlen(argv[4]) + 1)))
            return 3;
        std::printf("written\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    if (argc == 4 && std::strcmp(argv[1], "read") == 0) {
        HKEY key = nullptr;
        if (OpenKey(HKEY_CURRENT_USER, argv[2], KEY_READ, &key))
            return 2;
        char text[256] = {};
        uint32_t size = sizeof text - 1, type = 0;
        const int32_t rc = QueryValue(key, argv[3], &type, reinterpret_cast<uint8_t*>(text), &size);
        CloseKey(key);
        if (rc)
            return 3;
        std::printf("%s", text);
        return 0;
    }
    std::fprintf(stderr, "usage: registry_test_helper write|hold|read ...\n");
    return 1;
}
