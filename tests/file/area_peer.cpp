// A second process for the files tests: it answers through a named area.
//
//   file_area_peer <name>
// reads the value and the string of area <name> and writes back the value
// plus 1 and the string followed by " pong".

#include <string>

#include "core/engine.hpp"

#include <orvel/file.hpp>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    orvel::core::StartCoreOnly();
    const int value = orvel::ReadFilemapValue(argv[1]);
    const std::string text = orvel::ReadFilemapString(argv[1]);
    orvel::WriteFilemapValue(argv[1], value + 1);
    orvel::WriteFilemapString(argv[1], (text + " pong").c_str());
    orvel::core::CloseCoreOnly();
    return 0;
}
