// A second program for the registry tests: writes values while another
// program writes too.
//
//   input_registry_peer <tag> <count>
// writes number n + 1 as value "<tag><n>" of key "Race", for n below count.

#include <cstdlib>
#include <string>

#include "core/engine.hpp"

#include <orvel/input.hpp>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string tag = argv[1];
    const int count = std::atoi(argv[2]);
    orvel::core::StartCoreOnly();
    for (int n = 0; n < count; ++n) orvel::WriteToRegistry("Race", (tag + std::to_string(n)).c_str(), n + 1);
    orvel::core::CloseCoreOnly();
    return 0;
}
