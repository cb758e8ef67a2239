// Test support: engine start and close around tests.

#include "support/engine_fixture.hpp"

#include <cstdlib>
#include <filesystem>
#include <random>

#include "core/engine.hpp"

#include <orvel/core.hpp>

namespace orvel::test {

namespace {
// Test programs run headless with silent audio unless the environment or a
// test says otherwise.
const bool kDefaults = [] {
    setenv("ORVEL_BACKEND", "headless", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ORVEL_TEST_DATA", ORVEL_TEST_DATA_DIR, 0);
    return true;
}();
}  // namespace

void StartCoreOnly() { core::StartCoreOnly(); }
void CloseCoreOnly() { core::CloseCoreOnly(); }

void StartEngine() {
    setenv("ORVEL_BACKEND", "headless", 0);
    ASSERT_TRUE(core::EngineStart()) << "the engine did not start headless";
}
void CloseEngine() { core::CloseEngine(); }

uint32_t ErrorOf(const std::function<void()>& call) {
    ClearRuntimeError();
    call();
    const uint32_t error = GetRuntimeError();
    ClearRuntimeError();
    return error;
}

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/orvel-test-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    char* made = mkdtemp(buf.data());
    path_ = made ? made : base;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace orvel::test
